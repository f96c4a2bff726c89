/*
 * Lets a job ask the module one request at a time through the link's queue and get back the
 * outcome and the answer frame, and passes on where the module answers after a rate follow. Ask
 * keeps the request and its callback; the queue's Finished handler picks out that request and
 * answers it once, and Cleared answers it with PortLost and emits Dropped. Each callback is moved
 * out of its member before it is called, so it may start the next request.
 */
#include "QueueJobLine.h"

#include "ModuleLink.h"
#include "RegisterMap.h"
#include "RequestCycle.h"
#include "RequestQueue.h"
#include "cComm.h"

QueueJobLine::QueueJobLine(ModuleLink& link, QObject* parent) : QObject(parent), link_(&link) {
    connect(&link.Queue(), &RequestQueue::Finished, this,
            [this](const QueuedRequest& request, const LinkOutcome& outcome) {
                // A button of the main window may ask the same: either answer is the module's.
                if (!asked_ || request.request != *asked_)
                    return;
                asked_.reset();
                // The queue keeps no frames: the one the cycle took is this answer.
                const ByteArray answer =
                    outcome.Answered() || outcome.kind == LinkOutcome::Kind::Refused
                        ? link_->Cycle().arrRecv
                        : ByteArray{};
                // The member is emptied before the call, so a callback that asks again keeps its
                // new callback.
                auto done = std::move(answered_);
                done(outcome, answer);
            });
    connect(&link.Queue(), &RequestQueue::Cleared, this, [this] {
        if (!asked_)
            return;
        asked_.reset();
        auto done = std::move(answered_);
        done(LinkOutcome(LinkOutcome::Kind::PortLost), {});
        emit Dropped();
    });
    connect(&link, &ModuleLink::RateFollowed, this, [this](int how, int, int, const QString&) {
        if (auto done = std::move(followed_))
            done(static_cast<RateFollow>(how));
    });
}

void QueueJobLine::Ask(const ModbusRequest& request, Answered done) {
    // With no link or a closed port the callback is called at once with PortLost and nothing is
    // queued.
    if (!link_ || !link_->Port().PortOpen())
        return done(LinkOutcome(LinkOutcome::Kind::PortLost), {});
    asked_ = request;
    answered_ = std::move(done);
    const ReadRequest* read = FindReadRequest(request);
    // A request with no read entry is queued as a write.
    link_->Queue().Submit({read ? read->code : RequestCode::Write, request, false});
}

void QueueJobLine::FollowRate(int newRate, std::function<void(RateFollow)> done) {
    if (!link_)
        return done(RateFollow::PortFailed);
    followed_ = std::move(done);
    // A confirmed rate is being followed already; an unconfirmed one is
    // looked for now.
    if (!link_->Following())
        link_->FollowRate(newRate);
    // When the link is still not following after the call, because the port is closed or it
    // returned early, done gets PortFailed at once.
    if (!link_->Following() && followed_) {
        auto failed = std::move(followed_);
        failed(RateFollow::PortFailed);
    }
}

int QueueJobLine::LineRate() const {
    // 0 when there is no link.
    return link_ ? link_->Port().LineRate() : 0;
}
