#pragma once

#include "LineEngine.h"
#include "LinkStatus.h"
#include "ModbusRequest.h"
#include "RegisterMap.h"

#include <QObject>
#include <QString>
#include <memory>

class AutoFind;
class AutoFindView;
class Poller;
class RequestCycle;
class RequestCycleView;
class RequestQueue;
struct QueuedRequest;
class SerialLibrary;
class TickCounter;
class UiTimer;
class cComm;

// The timers the window lends the link: the port object's silence timer,
// the reply timer Timer1, the queue's reply window and continuous reading's
// interval.
struct LinkTimers {
    UiTimer& silence;
    UiTimer& reply;
    UiTimer& window;
    UiTimer& poll;
};

// Everything between the window's controls and the serial layer, without a
// widget: the port object, the line engine, the window's request cycle and
// queue, continuous reading, auto-find, the status, and following the
// module to a baud rate it confirmed. frmMain builds one and binds its
// controls to it; a test drives it alone.
class ModuleLink : public QObject {
    Q_OBJECT
public:
    ModuleLink(SerialLibrary& library, TickCounter& ticks, LinkTimers timers,
               RequestCycleView& view, AutoFindView& search, QObject* parent = nullptr);
    ~ModuleLink() override;

    cComm& Port() const { return *port_; }
    LineEngine& Engine() const { return *engine_; }
    RequestCycle& Cycle() const { return *cycle_; }
    RequestQueue& Queue() const { return *queue_; }
    Poller& Polling() const { return *poller_; }
    LinkStatus& Status() const { return *status_; }
    AutoFind& Search() const { return *search_; }

    // Opens COMn at `rate`. fresh: the technician's open, after which the
    // queue and the counters start anew; the link's own reopen keeps them.
    // A port held elsewhere or a rate refused is told in the monitor.
    bool Open(int com, int rate, bool fresh = true);
    void Close();
    // The port closed, was lost or a search takes it: continuous reading
    // stops and nothing waits for the line any more.
    void LineClosed();
    // A button's request, through the queue.
    void Submit(RequestCode code, const ModbusRequest& request);
    // Follows the module to `newRate` it was asked to take (RateFollowed
    // tells where it answers); nothing else goes out meanwhile. A confirmed
    // baud write starts this by itself.
    void FollowRate(int newRate);
    bool Following() const { return following_; }

signals:
    // The device went away; the port is closed and the status says so.
    void PortGone();
    // The module confirmed `newRate`; where it answers now (LineEngine::
    // FollowRate): the port is open at the new rate (AtNewRate, Silent), at
    // the old one (StillAtOldRate), or closed (PortFailed, `reason`).
    void RateFollowed(int how, int newRate, int oldRate, const QString& reason);

private:
    void WriteConfirmed(const ModbusRequest& request);
    void ReadBackUnconfirmed(const QueuedRequest& request, const LinkOutcome& outcome);
    void PortWentAway();

    RequestCycleView& view_;
    bool following_ = false;
    std::unique_ptr<cComm> port_;
    std::unique_ptr<LineEngine> engine_;
    std::unique_ptr<RequestCycle> cycle_;
    std::unique_ptr<LinkStatus> status_;
    std::unique_ptr<RequestQueue> queue_;
    std::unique_ptr<Poller> poller_;
    std::unique_ptr<AutoFind> search_;
};
