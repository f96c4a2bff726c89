#include "RequestCycle.h"

#include "FrameCodec.h"
#include "LineEngine.h"
#include "UiTimer.h"
#include "cComm.h"

RequestCycle::RequestCycle(LineEngine& engine, UiTimer& Timer1, RequestCycleView& view,
                           QObject* parent)
    : QObject(parent), engine_(engine), Timer1_(Timer1), view_(view) {
    connect(&Timer1_, &UiTimer::Tick, this, &RequestCycle::Timer1_Tick);
    connect(&engine_.Port(), &cComm::OnComm, this, &RequestCycle::oComm_OnComm);
}

bool RequestCycle::Read(const ReadRequest& request, bool quiet) {
    PendingCmd = request.code;
    BlankFields(request);
    return SendCommand(request.request, quiet);
}

bool RequestCycle::ReadKeepingFields(const ReadRequest& request, bool quiet) {
    PendingCmd = request.code;
    return SendCommand(request.request, quiet);
}

void RequestCycle::BlankFields(const ReadRequest& request) {
    view_.BlankFields(request.blanks);
}

bool RequestCycle::Write(const ModbusRequest& request, bool quiet) {
    PendingCmd = RequestCode::Write;
    return SendCommand(request, quiet);
}

bool RequestCycle::SendCommand(const ModbusRequest& request, bool quiet) {
    cComm& port = engine_.Port();
    if (!port.PortOpen()) {
        TellPortClosed();
        return false;
    }
    // A reply timer still armed for an earlier burst has nothing left to fetch.
    if (armed_) {
        Timer1_.SetEnabled(false);
        armed_ = false;
    }
    if (!engine_.Send(request)) {
        // The device may have gone during the write; the port is closed then.
        if (!port.PortOpen())
            TellPortClosed();
        return false;
    }
    quiet_ = quiet;
    awaiting_ = true;
    if (AllowMonitor && !quiet_)
        view_.AppendMonitor(QStringLiteral("发送: \r\n") + GetHEXString(engine_.SentFrame()));
    return true;
}

void RequestCycle::TellPortClosed() {
    view_.ShowMessage(QStringLiteral("串口未打开!"));
}

void RequestCycle::ProcessReply() {
    // The engine is finishing a request of its own (following a new rate):
    // the bytes are its.
    if (PendingCmd == RequestCode::AutoDetect || engine_.Busy())
        return;
    cComm& port = engine_.Port();
    const int heard = port.DataLen();
    const ByteArray burst = port.GetData();
    // An empty fetch yields one stale byte: nothing came.
    if (heard == 0)
        return;
    if (!awaiting_) {
        // Nothing waits for an answer: shown, never decoded.
        ShowHeard(NoneAnswering(FindAnswer(engine_.InHand(), burst, true, true).pieces));
        return;
    }
    engine_.Hear(burst);
    // The reply timer fires once the line has been quiet a while.
    const AnswerSearch search = engine_.Look(true);
    // What is not the answer never ends the request: it waits for the rest
    // of its reply window.
    if (search.state == AnswerSearch::State::Found)
        Finish(search);
}

void RequestCycle::Conclude() {
    cComm& port = engine_.Port();
    if (port.DataLen() > 0)
        engine_.Hear(port.GetData());
    Finish(engine_.Conclude());
}

void RequestCycle::LineLost() {
    if (!awaiting_)
        return;
    awaiting_ = false;
    cComm& port = engine_.Port();
    if (port.DataLen() > 0)
        engine_.Hear(port.GetData());
    ShowHeard(NoneAnswering(engine_.Conclude().pieces));
}

void RequestCycle::ShowHeard(const std::vector<HeardPiece>& pieces) {
    if (AllowMonitor && !quiet_)
        for (const HeardPiece& piece : pieces)
            view_.AppendMonitor(QStringLiteral("接收: \r\n") +
                                HeardText(piece, engine_.InHand().address));
}

void RequestCycle::Finish(const AnswerSearch& search) {
    awaiting_ = false;
    arrRecv = search.answer.empty() ? engine_.HeardBytes() : search.answer;
    const LinkOutcome& outcome = search.outcome;
    if (!outcome.values.empty())
        view_.ApplyFieldUpdates(outcome.values);
    ShowHeard(search.pieces);
    engine_.Ended(search);
    // A confirmed baud rate takes the port along before the next request.
    if (engine_.InHand().IsWrite() && outcome.kind == LinkOutcome::Kind::Normal)
        emit WriteConfirmed(engine_.InHand());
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
    return engine_.Port().LineRate();
}

int RequestCycle::BytesAwaitingFetch() const {
    return engine_.Port().DataLen();
}
