/*
 * Plays wall time by hand in 10 ms steps, firing a poll timer on 50 ms boundaries and a reply
 * timer once its interval has passed since a burst report left it enabled.
 */
#include "VirtualClock.h"

#include "UiTimer.h"
#include "cComm.h"

namespace {

constexpr std::uint32_t kStepMs = 10;
constexpr std::uint32_t kPollMs = 50;

} // namespace

void VirtualClock::Drive(cComm& comm, UiTimer& poll, UiTimer& reply) {
    poll_ = &poll;
    reply_ = &reply;
    // The countdown starts only when the reply timer is still enabled after OnComm, so a report
    // that leaves it off arms nothing.
    QObject::connect(&comm, &cComm::OnComm, &reply, [this] {
        if (reply_->Enabled())
            armedAt_ = now;
    });
}

void VirtualClock::Run(int ms) {
    for (int t = 0; t < ms; t += static_cast<int>(kStepMs)) {
        Advance(kStepMs);
        // With steps of 10 and kPollMs 50, the poll fires at now 50, 100, 150 and so on, provided
        // now is a multiple of 10.
        if (poll_ && now % kPollMs == 0 && poll_->Enabled())
            poll_->Fire();
        if (reply_ && reply_->Enabled() &&
            now - armedAt_ >= static_cast<std::uint32_t>(reply_->Interval()))
            reply_->Fire();
    }
}
