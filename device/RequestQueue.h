#pragma once

#include "LinkStatus.h"
#include "ModbusRequest.h"
#include "RegisterMap.h"

#include <QObject>
#include <QString>
#include <deque>
#include <optional>

class RequestCycle;
class UiTimer;

// One request for the line, from a button or from continuous reading.
struct QueuedRequest {
    RequestCode code = RequestCode::Write;
    ModbusRequest request;
    bool poll = false; // continuous reading's, logged only while poll frames are shown

    bool operator==(const QueuedRequest&) const = default;
};

// One request on the line at a time, as every Modbus master does it. A
// request goes out once the answer owed before it has come or its reply
// window has passed, and once the line engine no longer holds it back for
// an earlier request's late answer; until then it waits. Buttons go before continuous
// reading; a request already waiting is not queued again. The same request
// as the one on the line does wait: that one may go unanswered.
class RequestQueue : public QObject {
    Q_OBJECT
public:
    // Subscribes to the cycle's answers and to windowTimer, which it owns
    // from now on.
    RequestQueue(RequestCycle& cycle, UiTimer& windowTimer, QObject* parent = nullptr);

    void Submit(const QueuedRequest& request);
    // Drops what waits and forgets the request on the line: the port
    // closed or was lost, or a search takes it.
    void Clear();
    // Nothing new goes out while paused, and the request on the line is not
    // timed out: the line is busy with something else (following a rate).
    void Pause();
    void Resume();
    // The port went away: the request on the line ends as lost (Finished),
    // nothing waiting goes out. False when no request was on the line.
    bool LineLost();

    // An answer is owed and its window has not passed.
    bool Busy() const { return onLine_.has_value(); }
    int Waiting() const { return static_cast<int>(waiting_.size()); }

    // Frames of continuous reading appear in the monitor.
    bool ShowPollFrames = false;

    // How long after sending an answer may still come at this line rate:
    // the cycle's answer window plus the line time of the longest request
    // and answer, so that a slow line's normal answer always fits.
    static int ReplyWindowMs(int lineRate);

signals:
    void Sent(const QueuedRequest& request);
    void Finished(const QueuedRequest& request, const LinkOutcome& outcome);
    // What waited, and the request on the line, were dropped unanswered
    // (Clear): nothing the caller still waits for will end.
    void Cleared();

private:
    bool Waits(const QueuedRequest& request) const;
    // Sends waiting requests until one is on the line or none is left.
    void SendNext();
    // heldAlready: it has waited out the late answer owed before it.
    bool SendNow(const QueuedRequest& request, bool heldAlready = false);
    void Finish(const LinkOutcome& outcome);
    void WindowPassed();

    RequestCycle& cycle_;
    UiTimer& window_;
    std::deque<QueuedRequest> waiting_;
    std::optional<QueuedRequest> onLine_;
    // The request on the line waits for an earlier one's late answer.
    bool held_ = false;
    bool paused_ = false;
    // Times the window was stretched for a reply still arriving.
    int stretched_ = 0;
};
