#pragma once

#include "AnswerRule.h"
#include "ByteArray.h"
#include "LinkStatus.h"
#include "ModbusRequest.h"
#include "TickCounter.h"
#include "UiTimer.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class cComm;

// One request on the line, how it ended and the module's frame.
struct LineAnswer {
    LinkOutcome outcome{LinkOutcome::Kind::NoAnswer};
    ByteArray frame; // Normal, SensorBreak, Refused, Mismatch: CRC included
};

// The line engine every front end drives: it opens the port, sends one
// request at a time, remembers an answer the line still owes, and judges
// what comes back by the one answer rule (AnswerRule.h). How a request
// finishes is the front end's choice:
//  - the window fetches the burst its reply timer waited for and hands it
//    to Judge() (RequestCycle);
//  - Start() and Transact() finish the moment a whole checked frame is
//    here, waiting for bytes on the event loop, never by sleeping.
class LineEngine : public QObject {
    Q_OBJECT
public:
    enum class OpenResult { Opened, Missing, Denied, Busy, Refused, RateRefused, UnsupportedRate };

    // A module that has not begun to answer within this long is taken as
    // silent; its answer is owed, and may still come, until twice as long
    // after the request went out.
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
    void LineOpened() { owed_.reset(); }

    // How long a request must wait before it goes out: an earlier, different
    // request's answer may still come and must not be taken for its own.
    // The same request asked again may take that answer.
    int HoldMs(const ModbusRequest& request) const;

    // Sends the request (what came before is dropped); false when the
    // frame did not all go out. Nothing is judged yet.
    bool Send(const ModbusRequest& request);
    // The request last sent and its frame.
    const ModbusRequest& InHand() const { return inHand_; }
    const ByteArray& SentFrame() const { return sent_; }
    // Milliseconds since the request in hand went out.
    int SinceSentMs() const;
    // Judges bytes heard after the request in hand (AnswerRule.h), timed
    // from its sending.
    Judgement Judge(const ByteArray& burst, bool final);
    // The request in hand has ended: an answer that did not come is owed.
    void Ended(const LinkOutcome& outcome);

    // Finishing at the first whole frame. `done` gets the request's outcome
    // once (PortLost when the port goes or was never open).
    void Start(const ModbusRequest& request, std::function<void(const LineAnswer&)> done);
    // Start() and wait for it on a local event loop.
    LineAnswer Transact(const ModbusRequest& request);

    // Where the module answers after it confirmed a new rate: it takes the
    // rate once its answer is out, so it is asked at the new rate, and at
    // the old one when it does not answer there. A module that confirmed
    // the rate but did not switch is StillAtOldRate. The line is left open
    // at the rate it answered at (at the new one when it answered at none).
    enum class RateFollow { AtNewRate, StillAtOldRate, Silent, OpenFailed };
    RateFollow FollowRate(int com, int newRate, int oldRate);
    bool Busy() const { return static_cast<bool>(done_); }
    // Start()'s timers: the wait for an owed answer, the answer window and
    // the give-up time. Each is armed for one request only.
    UiTimer& HoldTimer() { return hold_; }
    UiTimer& AnswerTimer() { return window_; }
    UiTimer& GiveUpTimer() { return giveUp_; }

signals:
    // A frame went out, or was judged to be the answer ("发送"/"接收").
    void FrameSent(const ByteArray& frame);
    void FrameTaken(const ByteArray& frame);

private:
    void SendNow();
    void Heard(bool final);
    void WindowPassed(bool givingUp);
    // Starts `timer` for the request in hand.
    void Arm(UiTimer& timer, int ms);
    void Finish(LineAnswer answer);

    cComm& port_;
    TickCounter& ticks_;
    ModbusRequest inHand_;
    ByteArray sent_;
    std::uint32_t sentTick_ = 0;
    // The request whose answer did not come, and when it went out.
    std::optional<ByteArray> owed_;
    std::uint32_t owedTick_ = 0;

    // Start(): the request on its way, its callback and its timers. Each
    // request has its own id, so a timer left from an earlier one can never
    // end a later one.
    std::function<void(const LineAnswer&)> done_;
    std::uint64_t id_ = 0;
    ModbusRequest waiting_; // held before it goes out
    bool copyHeard_ = false;
    UiTimer hold_;
    UiTimer window_;
    UiTimer giveUp_;
    // The request each timer was armed for.
    std::uint64_t holdFor_ = 0;
    std::uint64_t windowFor_ = 0;
    std::uint64_t giveUpFor_ = 0;
};
