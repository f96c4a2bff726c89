#pragma once

#include "JobLine.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class ModuleLink;
class RequestQueue;
struct QueuedRequest;

// A job's line through the window's one queue, after the requests waiting
// there: the job's requests go out one after another between the buttons'
// and continuous reading's, and the rate is followed the way the window
// follows it.
class QueueJobLine : public QObject, public JobLine {
    Q_OBJECT
public:
    explicit QueueJobLine(ModuleLink& link, QObject* parent = nullptr);

    void Ask(const ModbusRequest& request, Answered done) override;
    void FollowRate(int newRate, std::function<void(RateFollow)> done) override;
    int LineRate() const override;

signals:
    // The queue dropped the request on its way: the port closed, was lost
    // or a search took it. Its `done` got PortLost.
    void Dropped();

private:
    QPointer<ModuleLink> link_;
    std::optional<ModbusRequest> asked_;
    Answered answered_;
    std::function<void(RateFollow)> followed_;
};
