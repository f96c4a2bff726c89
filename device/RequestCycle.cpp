#include "RequestCycle.h"

#include "FrameCodec.h"
#include "ReplyOutcome.h"
#include "UiTimer.h"
#include "cComm.h"

#include <algorithm>

RequestCycle::RequestCycle(cComm& oComm, UiTimer& Timer1, RequestCycleView& view,
                           TickCounter& ticks, QObject* parent)
    : QObject(parent), oComm_(oComm), Timer1_(Timer1), view_(view), ticks_(ticks) {
    connect(&Timer1_, &UiTimer::Tick, this, &RequestCycle::Timer1_Tick);
    connect(&oComm_, &cComm::OnComm, this, &RequestCycle::oComm_OnComm);
}

bool RequestCycle::Read(const ReadRequest& request, bool quiet) {
    PendingCmd = request.code;
    BlankFields(request);
    return SendCommand(request.commandText, quiet);
}

bool RequestCycle::ReadKeepingFields(const ReadRequest& request, bool quiet) {
    PendingCmd = request.code;
    return SendCommand(request.commandText, quiet);
}

void RequestCycle::BlankFields(const ReadRequest& request) {
    std::vector<FieldUpdate> blanks;
    for (const Field field : request.blanks)
        blanks.push_back({field, BlankText(field)});
    view_.ApplyFieldUpdates(blanks);
}

bool RequestCycle::Write(const QString& commandText, bool quiet) {
    PendingCmd = RequestCode::Write;
    return SendCommand(commandText, quiet);
}

bool RequestCycle::SendCommand(const QString& text, bool quiet) {
    const std::optional<ByteArray> frame = CompleteFrame(text);
    if (!frame)
        return false; // the buttons only build well-formed texts
    if (!oComm_.PortOpen()) {
        TellPortClosed();
        return false;
    }
    // Whatever came before this request (the tail of an ignored burst, a
    // reply nobody fetched) would be glued in front of the reply and spoil
    // its CRC. A reply timer still armed for it has nothing left to fetch.
    const bool answered = oComm_.DiscardInput() > 0;
    if (armed_) {
        Timer1_.SetEnabled(false);
        armed_ = false;
    }
    const std::uint32_t now = ticks_.GetTickCount();
    if (answered || now - lastSentTick_ > kAnswerWindowMs)
        unanswered_ = 0;
    if (!SendFrame(*frame))
        return false;
    NoteOwed(*frame);
    lastSentTick_ = now;
    quiet_ = quiet;
    if (AllowMonitor && !quiet_)
        view_.AppendMonitor(QStringLiteral("发送: \r\n") + GetHEXString(*frame));
    return true;
}

void RequestCycle::TellPortClosed() {
    view_.ShowMessage(QStringLiteral("串口未打开!"));
}

bool RequestCycle::SendFrame(const ByteArray& frame) {
    if (oComm_.SendData(frame))
        return true;
    // Nothing is owed for a frame that did not go out. The device may have
    // gone during the write, and the port is closed then.
    if (!oComm_.PortOpen())
        TellPortClosed();
    return false;
}

void RequestCycle::NoteOwed(const ByteArray& frame) {
    sameFrameOwed_ = unanswered_ == 0 || (sameFrameOwed_ && frame == lastSent_);
    lastSent_ = frame;
    ++unanswered_;
}

void RequestCycle::ProcessReply() {
    if (PendingCmd == RequestCode::AutoDetect)
        return;
    const int heard = oComm_.DataLen();
    // An echoing adapter's copy of the request comes first; the monitor and
    // the decoder see the module's answer. A burst that is only the copy is
    // no answer: the one owed may still come.
    const BurstReading reading = oComm_.Echo().Read(oComm_.GetData(), lastSent_);
    if (reading.onlyCopy) {
        emit CopyHeard();
        return;
    }
    arrRecv = reading.answer;
    // A reply names no request, and the late answer to an earlier read looks
    // just like the answer to the latest. While the line owes answers to
    // different requests, this burst is taken as the oldest one's and is not
    // decoded; when all of them asked the same, any answer serves the latest.
    const bool answersLatest = unanswered_ <= 1 || sameFrameOwed_;
    unanswered_ = std::max(unanswered_ - 1, 0);
    const int ms = static_cast<int>(ticks_.GetTickCount() - lastSentTick_);
    // An empty fetch yields one byte; a burst needs at least address and
    // function, and CheckCRC turns away anything under three bytes.
    const bool whole = arrRecv.size() >= 2 && CheckCRC(arrRecv, static_cast<int>(arrRecv.size()));
    std::vector<FieldUpdate> decoded;
    if (whole && answersLatest) {
        decoded = DecodeReply(PendingCmd, arrRecv);
        view_.ApplyFieldUpdates(decoded);
    }
    if (whole && AllowMonitor && !quiet_)
        view_.AppendMonitor(QStringLiteral("接收: \r\n") + GetHEXString(arrRecv));
    if (!answersLatest || heard == 0)
        return;
    const ByteArray request = lastSent_;
    const RequestCode code = PendingCmd;
    const LinkOutcome outcome = ClassifyReply(code, request, arrRecv, decoded, ms);
    // A confirmed baud rate takes the port along before the next request.
    if (code == RequestCode::Write && outcome.kind == LinkOutcome::Kind::Normal)
        emit WriteConfirmed(request);
    emit AnswerTaken(outcome);
}

void RequestCycle::oComm_OnComm() {
    if (PendingCmd == RequestCode::AutoDetect)
        return;
    // Off and on again restarts the interval, so bursts closer together than
    // the interval are fetched as one reply.
    Timer1_.SetEnabled(false);
    Timer1_.SetEnabled(true);
    armed_ = true;
}

void RequestCycle::Timer1_Tick() {
    Timer1_.SetEnabled(false);
    armed_ = false;
    if (PendingCmd != RequestCode::AutoDetect)
        ProcessReply();
}

int RequestCycle::LineRate() const {
    return oComm_.LineRate();
}

int RequestCycle::BytesAwaitingFetch() const {
    return oComm_.DataLen();
}
