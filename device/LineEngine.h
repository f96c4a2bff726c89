#pragma once

#include "AnswerRule.h"
#include "ByteArray.h"
#include "JobLine.h"
#include "LinkOutcome.h"
#include "ModbusRequest.h"
#include "TickCounter.h"
#include "UiTimer.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class cComm;

// One request on the line, how it ended and the module's frame.
struct LineAnswer {
    LinkOutcome outcome{LinkOutcome::Kind::NoAnswer};
    ByteArray frame; // the answer (Normal, SensorBreak, Refused): CRC included
};

// The line engine every front end drives: it opens the port, sends one
// request at a time, remembers an answer the line still owes, and looks for
// the answer in every byte heard after a request by the one answer rule
// (AnswerRule.h). A frame that is not the answer never ends a request; only
// the end of its reply window does. How a request finishes is the front
// end's choice:
//  - the window hands the engine each burst its reply timer fetched (Hear)
//    and looks for the answer in all of them (Look); its queue concludes
//    the request when the reply window has passed (Conclude);
//  - Start() and Transact() finish the moment the answer is whole, waiting
//    for bytes on the event loop, never by sleeping.
class LineEngine : public QObject {
    Q_OBJECT
public:
    enum class OpenResult { Opened, Missing, Denied, Busy, Refused, RateRefused, UnsupportedRate };

    // A module that has not answered within this long is taken as silent;
    // its answer is owed, and may still come, until twice as long after the
    // request went out.
    static constexpr int kAnswerWindowMs = 1000;
    static constexpr int kLateAnswerMs = 2 * kAnswerWindowMs;
    // A line that never falls silent, or an answer that never ends.
    static constexpr int kGiveUpMs = 3 * kAnswerWindowMs;

    // Manual timers (tests) tick only when played.
    LineEngine(cComm& port, TickCounter& ticks = DefaultTickCounter(),
               UiTimer::Mode timerMode = UiTimer::Mode::Real, QObject* parent = nullptr);
    ~LineEngine() override;

    cComm& Port() const { return port_; }

    // Opens COMn at `rate` (closing it first if it is open): lock, 8N1, no
    // flow control, DTR and RTS on. A fresh line owes nothing.
    OpenResult Open(int com, int rate);
    void Close();
    // The port was opened by its owner: the old line owes nothing.
    void LineOpened();

    // How long a request must wait before it goes out: an earlier, different
    // request's answer may still come and must not be taken for its own, and
    // bytes that followed the last answer may still be arriving. The same
    // request asked again may take that answer.
    int HoldMs(const ModbusRequest& request) const;

    // Sends the request (what came before is dropped); false when the
    // frame did not all go out. Nothing is judged yet.
    bool Send(const ModbusRequest& request);
    // The request last sent and its frame.
    const ModbusRequest& InHand() const { return inHand_; }
    const ByteArray& SentFrame() const { return sent_; }
    // Milliseconds since the request in hand went out.
    int SinceSentMs() const;
    // Bytes heard after the request in hand, as its owner fetched them.
    void Hear(const ByteArray& bytes);
    // Bytes heard since the request in hand went out.
    const ByteArray& HeardBytes() const { return heard_; }
    // Looks for the answer in every byte heard since the request went out.
    // `quiet`: the line has fallen silent after them.
    AnswerSearch Look(bool quiet);
    // The reply window has passed: the answer, if it came after all, or
    // what the bytes heard say (NoAnswer, OnlyEcho, BadAnswer, Unconfirmed).
    AnswerSearch Conclude();
    // The request in hand has ended with `search`: an answer that did not
    // come is owed.
    void Ended(const AnswerSearch& search);

    // Finishing at the answer. `done` gets the request's outcome once
    // (PortLost when the port goes or was never open).
    void Start(const ModbusRequest& request, std::function<void(const LineAnswer&)> done);
    // Start() and wait for it on a local event loop (qx57ctl's one-shot commands).
    LineAnswer Transact(const ModbusRequest& request);

    // Where the module answers after it confirmed a new rate: it takes the
    // rate once its answer is out, so it is asked at the new rate, and at
    // the old one when it does not answer there. A module that confirmed
    // the rate but did not switch is StillAtOldRate. The line is left open
    // at the rate it answered at (at the new one when it answered at none).
    // `done` gets the verdict once, from the event loop.
    void FollowRate(int com, int newRate, int oldRate, std::function<void(RateFollow)> done);
    bool Busy() const { return static_cast<bool>(done_); }
    // Start()'s timers: the wait for an owed answer, the answer window and
    // the give-up time. Each is armed for one request only.
    UiTimer& HoldTimer() { return hold_; }
    UiTimer& AnswerTimer() { return window_; }
    UiTimer& GiveUpTimer() { return giveUp_; }

signals:
    // A frame went out ("发送").
    void FrameSent(const ByteArray& frame);
    // A request Start() sent has ended: everything heard after it, each run
    // marked as the answer or not ("接收").
    void Heard(const std::vector<HeardPiece>& pieces);

private:
    void SendNow();
    void Arrived(bool quiet);
    void WindowPassed(bool givingUp);
    // Starts `timer` for the request in hand.
    void Arm(UiTimer& timer, int ms);
    void Finish(const AnswerSearch& search);
    void Lost();
    AnswerSearch Timed(AnswerSearch search) const;

    cComm& port_;
    TickCounter& ticks_;
    ModbusRequest inHand_;
    ByteArray sent_;
    ByteArray heard_;
    std::uint32_t sentTick_ = 0;
    // The request whose answer did not come, and when it went out.
    std::optional<ByteArray> owed_;
    std::uint32_t owedTick_ = 0;
    // Bytes followed the last answer: a duplicate or another talker, still
    // on the line perhaps.
    bool trailing_ = false;

    // Start(): the request on its way, its callback and its timers. Each
    // request has its own id, so a timer left from an earlier one can never
    // end a later one.
    std::function<void(const LineAnswer&)> done_;
    std::uint64_t id_ = 0;
    ModbusRequest waiting_; // held before it goes out
    bool windowPassed_ = false;
    UiTimer hold_;
    UiTimer window_;
    UiTimer giveUp_;
    // The request each timer was armed for.
    std::uint64_t holdFor_ = 0;
    std::uint64_t windowFor_ = 0;
    std::uint64_t giveUpFor_ = 0;
};
