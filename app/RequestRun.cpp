#include "RequestRun.h"

RequestRun::RequestRun(RequestQueue& queue, QObject* parent) : QObject(parent), queue_(queue) {
    connect(&queue_, &RequestQueue::Finished, this,
            [this](const QueuedRequest& request, const LinkOutcome& outcome) {
                // A button of the main window may ask the same: either answer is the module's.
                if (!current_ || request != *current_)
                    return;
                current_.reset();
                emit Ended(request, outcome);
            });
    connect(&queue_, &RequestQueue::Cleared, this, [this] {
        if (!current_)
            return;
        current_.reset();
        emit Dropped();
    });
}

void RequestRun::Send(RequestCode code, const ModbusRequest& request) {
    current_ = QueuedRequest{code, request, false};
    queue_.Submit(*current_);
}
