#include "cAutoComm.h"

#include "BaudRates.h"
#include "FrameCodec.h"
#include "UiTimer.h"
#include "cComm.h"

#include <QMetaObject>
#include <cmath>

namespace {

// The module's rates in its own order, but 43000, which its line does not run at.
std::vector<std::int32_t> SearchRates() {
    std::vector<std::int32_t> rates;
    for (const int rate : ModuleBaud::kRates)
        if (rate != 43000)
            rates.push_back(rate);
    return rates;
}

// Start bit, 8 data bits, stop bit.
constexpr double kBitsPerByte = 10;
// The module's answer to the five-register probe: address, function, byte
// count, 10 data bytes, CRC.
constexpr double kAnswerBytes = 15;
// The module's own think time plus the drivers' latency on both sides.
constexpr double kTurnaroundMs = 50;
// The port object reports a burst once it has seen this much silence (its
// GapTime)...
constexpr double kPortSilenceMs = cComm::kGapTimeMs;
// ...and hears of bytes from the event loop, which on a busy desktop runs
// late, both when the bytes come and when the silence ends.
constexpr double kLateNewsMs = 50;
// Timers on a busy desktop fire late.
constexpr double kJitterMarginMs = 50;

// A step whose failure the search ignores: it goes on with the next step.
template <typename Step> void Guarded(Step&& step) noexcept {
    try {
        step();
    } catch (...) {
    }
}

double LineTimeMs(double bytes, std::int32_t baudrate) {
    return bytes * kBitsPerByte * 1000.0 / baudrate;
}

} // namespace

int cAutoComm::ReplyWaitMs(std::size_t probeBytes, std::int32_t baudrate) {
    if (baudrate <= 0)
        return kMinReplyWaitMs;
    // The probe goes out, the module answers, and the answer's last byte
    // lands. The port object learns of it, late by up to one allowance, and
    // reports the burst once GapTime of silence has followed, late by up to
    // another; the report must come within this trial's wait.
    const double wait = LineTimeMs(static_cast<double>(probeBytes), baudrate) + kTurnaroundMs +
                        LineTimeMs(kAnswerBytes, baudrate) + kLateNewsMs + kPortSilenceMs +
                        kLateNewsMs + kJitterMarginMs;
    return std::max(static_cast<int>(std::nearbyint(wait)), kMinReplyWaitMs);
}

cAutoComm::cAutoComm(QObject* parent) : QObject(parent) {
    arrBaudList = SearchRates();
}

void cAutoComm::InitComm(cComm& oFrmComm, UiTimer& oFrmTimer, const ByteArray& arrSendBuff) {
    Guarded([&] { oFrmComm.CloseComm(); });
    Guarded([&] {
        oFrmTimer.SetEnabled(false);
        oFrmTimer.SetInterval(kStartDelayMs);
    });
    Guarded([&] {
        if (oComm)
            disconnect(oComm, nullptr, this, nullptr);
        if (oTimer)
            disconnect(oTimer, nullptr, this, nullptr);
        oComm = &oFrmComm;
        oTimer = &oFrmTimer;
        connect(oComm, &cComm::OnComm, this, &cAutoComm::oComm_OnComm);
        connect(oComm, &cComm::OnSend, this, &cAutoComm::oComm_OnSend);
        connect(oTimer, &UiTimer::Tick, this, &cAutoComm::oTimer_Tick);
    });
    Guarded([&] { arrProbe = arrSendBuff; });
    ++trial_;
    DetectState = Idle;
    CurPort = 0;
    BaudIndex = -1;
}

void cAutoComm::StartAutoDetect() {
    DetectState = NextTrial;
    CurPort = 0;
    BaudIndex = -1;
    if (oTimer)
        oTimer->SetEnabled(true);
}

std::int32_t cAutoComm::Baudrate() const {
    if (BaudIndex < 0 || BaudIndex > LastBaudIndex())
        return 0;
    return arrBaudList[static_cast<std::size_t>(BaudIndex)];
}

void cAutoComm::GetCRC(const ByteArray& Data, int Nums, std::uint8_t& crcL,
                       std::uint8_t& crcH) const {
    ::GetCRC(Data, Nums, crcL, crcH);
}

bool cAutoComm::CheckCRC(const ByteArray& Data, int Nums) const {
    return ::CheckCRC(Data, Nums);
}

QString cAutoComm::GetHEXString(const ByteArray& bData) const {
    return ::GetHEXString(bData);
}

std::optional<ByteArray> cAutoComm::GetByteArrForHexString(const QString& inHexString,
                                                           const QString& Delimiter) const {
    return ::GetByteArrForHexString(inHexString, Delimiter);
}

void cAutoComm::oTimer_Tick() {
    if (oTimer)
        oTimer->SetEnabled(false);
    switch (DetectState) {
    case NextTrial:
        RunTrial();
        break;
    case AwaitReply:
        ReplyWaitExpired();
        break;
    case ReplyArrived:
        TakeAnswer();
        break;
    default:
        break;
    }
}

// A burst has ended: fetch it a little later, whatever the state. This
// replaces the rest of a reply wait.
void cAutoComm::oComm_OnComm() {
    Rearm(kFetchDelayMs);
    DetectState = ReplyArrived;
}

void cAutoComm::oComm_OnSend(const ByteArray&) {}

void cAutoComm::RunTrial() {
    if (BaudIndex >= LastBaudIndex() || CurPort == 0) {
        BaudIndex = -1;
        ++CurPort;
        if (CurPort > kLastPort) {
            Guarded([this] { emit AllOK(); });
            return;
        }
    }
    ++BaudIndex;
    heard_.clear();
    waitedOnce_ = false;
    const std::uint64_t trial = ++trial_;
    const std::int32_t baud = Baudrate();
    Guarded([&] { emit StartDetect(CurPort, baud); });
    Guarded([this] {
        if (oComm)
            oComm->CloseComm();
    });
    AfterPause([this, trial] { OpenAndProbe(trial); });
}

template <typename Step> void cAutoComm::AfterPause(Step step) {
    // Posted behind the events already waiting: they run first, and nothing
    // runs inside this handler.
    QMetaObject::invokeMethod(this, std::move(step), Qt::QueuedConnection);
}

void cAutoComm::OpenAndProbe(std::uint64_t trial) {
    if (trial != trial_)
        return;
    const std::int32_t baud = Baudrate();
    std::int32_t result = cComm::kOpenFailed;
    Guarded([&] {
        if (oComm)
            result = oComm->OpenComm(CurPort, baud);
    });
    if (oComm && oComm->PortOpen()) {
        // Bytes from before this probe cannot be its answer; left in the
        // buffer they would be glued in front of it.
        oComm->DiscardInput();
        oComm->SendData(arrProbe);
        AfterPause([this, trial] { AwaitAnswer(trial); });
        return;
    }

    emit EndDetect(CurPort, baud, false);
    // A rate the port object does not know, or the driver will not set,
    // costs only that trial; a port that will not open at all is given up.
    if (result != cComm::kUnknownBaud && result != cComm::kRateRefused)
        BaudIndex = LastBaudIndex();
    Rearm(kBetweenTrialsMs);
    DetectState = NextTrial;
}

void cAutoComm::AwaitAnswer(std::uint64_t trial) {
    if (trial != trial_)
        return;
    DetectState = AwaitReply;
    Rearm(ReplyWaitMs(arrProbe.size(), Baudrate()));
}

void cAutoComm::ReplyWaitExpired() {
    Guarded([this] {
        if (oComm)
            oComm->CloseComm();
    });
    Rearm(kBetweenTrialsMs);
    DetectState = NextTrial;
    emit EndDetect(CurPort, Baudrate(), false);
}

void cAutoComm::TakeAnswer() {
    Guarded([&] {
        if (oComm) {
            const ByteArray burst = oComm->GetData();
            heard_.insert(heard_.end(), burst.begin(), burst.end());
        }
    });
    // An echoing adapter hands back the probe itself, and its copy can end a
    // burst well before a slow module's answer begins: the trial waits once
    // more for that answer before it gives up.
    if (rule_ && !waitedOnce_) {
        const AnswerSearch search = rule_(heard_);
        if (search.state != AnswerSearch::State::Found &&
            search.outcome.kind == LinkOutcome::Kind::OnlyEcho) {
            waitedOnce_ = true;
            DetectState = AwaitReply;
            Rearm(ReplyWaitMs(arrProbe.size(), Baudrate()));
            return;
        }
    }
    arrAnswer = heard_;
    ContinueFlag = false;
    Guarded([this] {
        if (oComm)
            oComm->CloseComm();
    });
    emit RecvData(arrAnswer, ContinueFlag);
    emit EndDetect(CurPort, Baudrate(), true);
    if (ContinueFlag) {
        Rearm(kBetweenTrialsMs);
        DetectState = NextTrial;
        return;
    }
    Guarded([this] { emit AllOK(); });
}

void cAutoComm::Rearm(int intervalMs) {
    if (!oTimer)
        return;
    oTimer->SetEnabled(false);
    oTimer->SetInterval(intervalMs);
    oTimer->SetEnabled(true);
}
