#include "LineEngine.h"

#include "RegisterMap.h"
#include "SerialLibrary.h"
#include "cComm.h"

#include <QEventLoop>
#include <algorithm>

LineEngine::LineEngine(cComm& port, TickCounter& ticks, UiTimer::Mode timerMode, QObject* parent)
    : QObject(parent), port_(port), ticks_(ticks), hold_(timerMode), window_(timerMode),
      giveUp_(timerMode) {
    // Single shots, each for the request it was armed for: a tick left from
    // an earlier request never ends a later one.
    connect(&hold_, &UiTimer::Tick, this, [this] {
        hold_.SetEnabled(false);
        if (holdFor_ == id_)
            SendNow();
    });
    connect(&window_, &UiTimer::Tick, this, [this] {
        window_.SetEnabled(false);
        if (windowFor_ == id_)
            WindowPassed(false);
    });
    connect(&giveUp_, &UiTimer::Tick, this, [this] {
        giveUp_.SetEnabled(false);
        if (giveUpFor_ == id_)
            WindowPassed(true);
    });
    connect(&port_, &cComm::Received, this, [this] { Heard(false); });
    connect(&port_, &cComm::OnComm, this, [this] { Heard(true); });
    connect(&port_, &cComm::OnPortGone, this, [this] {
        if (done_)
            Finish({LinkOutcome::Kind::PortLost, {}});
    });
}

LineEngine::~LineEngine() = default;

LineEngine::OpenResult LineEngine::Open(int com, int rate) {
    if (port_.PortOpen())
        port_.CloseComm();
    owed_.reset();
    if (port_.DevicePath(com).isEmpty() || !port_.DevicePresent(com))
        return OpenResult::Missing;
    switch (port_.OpenComm(com, rate)) {
    case cComm::kOpened:
        return OpenResult::Opened;
    case cComm::kUnknownBaud:
        return OpenResult::UnsupportedRate;
    case cComm::kPortBusy:
        return OpenResult::Busy;
    case cComm::kAccessDenied:
        return OpenResult::Denied;
    case cComm::kRateRefused:
        return OpenResult::RateRefused;
    default:
        return OpenResult::Refused;
    }
}

void LineEngine::Close() {
    port_.CloseComm();
    owed_.reset();
}

int LineEngine::HoldMs(const ModbusRequest& request) const {
    if (!owed_ || *owed_ == request.Frame())
        return 0;
    const auto since = static_cast<int>(ticks_.GetTickCount() - owedTick_);
    return std::max(kLateAnswerMs - since, 0);
}

bool LineEngine::Send(const ModbusRequest& request) {
    // A different request goes once the owed answer was waited out: what
    // comes now is its own.
    if (owed_ && *owed_ != request.Frame())
        owed_.reset();
    // Whatever came before this request cannot be its answer; left in the
    // buffer it would be glued in front of it.
    port_.DiscardInput();
    inHand_ = request;
    sent_ = request.Frame();
    sentTick_ = ticks_.GetTickCount();
    if (!port_.PortOpen() || !port_.SendData(sent_))
        return false;
    emit FrameSent(sent_);
    return true;
}

int LineEngine::SinceSentMs() const {
    return static_cast<int>(ticks_.GetTickCount() - sentTick_);
}

Judgement LineEngine::Judge(const ByteArray& burst, bool final) {
    Judgement judged = JudgeAnswer(inHand_, sent_, burst, port_.Echo(), final);
    if (judged.state != Judgement::State::Ended)
        return judged;
    judged.outcome.ms = SinceSentMs();
    return judged;
}

void LineEngine::Ended(const LinkOutcome& outcome) {
    using Kind = LinkOutcome::Kind;
    switch (outcome.kind) {
    case Kind::Normal:
    case Kind::SensorBreak:
    case Kind::Refused:
    case Kind::PortLost:
        owed_.reset();
        return;
    case Kind::NoAnswer:
    case Kind::OnlyEcho:
    case Kind::BadCrc:
    case Kind::Mismatch:
        // Its answer may still be on its way.
        owed_ = sent_;
        owedTick_ = sentTick_;
        return;
    }
}

void LineEngine::Start(const ModbusRequest& request, std::function<void(const LineAnswer&)> done) {
    done_ = std::move(done);
    ++id_;
    waiting_ = request;
    copyHeard_ = false;
    if (!port_.PortOpen())
        return Finish({LinkOutcome::Kind::PortLost, {}});
    const int hold = HoldMs(request);
    if (hold == 0)
        return SendNow();
    // The owed answer, if it comes meanwhile, is dropped by Send().
    holdFor_ = id_;
    Arm(hold_, hold);
}

void LineEngine::Arm(UiTimer& timer, int ms) {
    timer.SetEnabled(false);
    timer.SetInterval(ms);
    timer.SetEnabled(true);
}

void LineEngine::SendNow() {
    if (!done_)
        return;
    if (!Send(waiting_))
        return Finish({LinkOutcome::Kind::PortLost, {}});
    windowFor_ = giveUpFor_ = id_;
    Arm(window_, kAnswerWindowMs);
    Arm(giveUp_, kGiveUpMs);
}

void LineEngine::Heard(bool final) {
    // While a request waits out an owed answer, what comes is that answer's
    // and is dropped as the request goes out.
    if (!done_ || hold_.Enabled() || port_.DataLen() == 0)
        return;
    const Judgement judged = Judge(port_.Peek(), final);
    switch (judged.state) {
    case Judgement::State::NeedMore:
        return;
    case Judgement::State::CopyOnly:
        port_.GetData();
        copyHeard_ = true;
        return;
    case Judgement::State::Ended:
        // An answer split by a pause longer than the silence: the rest may come.
        if (judged.unfinished)
            return;
        port_.GetData();
        return Finish({judged.outcome, judged.answer});
    }
}

void LineEngine::WindowPassed(bool givingUp) {
    if (!done_)
        return;
    const int heard = port_.DataLen();
    // Bytes still coming are waited for, up to the give-up time.
    if (heard > 0 && !givingUp)
        return;
    LinkOutcome outcome(copyHeard_ ? LinkOutcome::Kind::OnlyEcho : LinkOutcome::Kind::NoAnswer);
    if (heard > 0) {
        outcome.kind = LinkOutcome::Kind::BadCrc;
        outcome.bytes = heard;
        port_.GetData();
    }
    Finish({outcome, {}});
}

void LineEngine::Finish(LineAnswer answer) {
    auto done = std::move(done_);
    done_ = nullptr;
    ++id_; // every timer of this request is stale now
    for (UiTimer* timer : {&hold_, &window_, &giveUp_})
        timer->SetEnabled(false);
    Ended(answer.outcome);
    if (!answer.frame.empty())
        emit FrameTaken(answer.frame);
    if (done)
        done(answer);
}

LineAnswer LineEngine::Transact(const ModbusRequest& request) {
    LineAnswer result;
    bool finished = false;
    QEventLoop loop;
    Start(request, [&](const LineAnswer& answer) {
        result = answer;
        finished = true;
        loop.quit();
    });
    if (!finished)
        loop.exec();
    return result;
}

LineEngine::RateFollow LineEngine::FollowRate(int com, int newRate, int oldRate) {
    const ModbusRequest probe = FindReadRequest(RequestCode::ReadBaud)->request;
    if (Open(com, newRate) != OpenResult::Opened)
        return RateFollow::OpenFailed;
    if (Transact(probe).outcome.kind == LinkOutcome::Kind::Normal)
        return RateFollow::AtNewRate;
    if (Open(com, oldRate) != OpenResult::Opened)
        return RateFollow::OpenFailed;
    if (Transact(probe).outcome.kind == LinkOutcome::Kind::Normal)
        return RateFollow::StillAtOldRate;
    Open(com, newRate);
    return RateFollow::Silent;
}
