#pragma once

#include "RequestQueue.h"

#include <QObject>
#include <optional>

// One job's requests through the window's one queue, each sent once the one
// before has ended: the job hears its answers in its own order, and what it
// no longer sends after a failure never goes out.
class RequestRun : public QObject {
    Q_OBJECT
public:
    explicit RequestRun(RequestQueue& queue, QObject* parent = nullptr);

    // Queues `request`; how it ended comes as Ended, or Dropped.
    void Send(RequestCode code, const ModbusRequest& request);
    // A request of the run is on its way.
    bool Waiting() const { return current_.has_value(); }

signals:
    void Ended(const QueuedRequest& request, const LinkOutcome& outcome);
    // The queue dropped it unanswered: the port closed, was lost, or a
    // search took it.
    void Dropped();

private:
    RequestQueue& queue_;
    std::optional<QueuedRequest> current_;
};
