#include "VirtualClock.h"

#include "UiTimer.h"

#include <QCoreApplication>
#include <QObject>
#include <algorithm>

namespace {

bool Running(const UiTimer& timer) {
    return timer.Enabled() && timer.Interval() > 0;
}

std::uint32_t IntervalOf(const UiTimer& timer) {
    return static_cast<std::uint32_t>(timer.Interval());
}

// How far `at` lies ahead of `from`; what lies behind is due at once.
// Taken as a signed distance, so a counter that wraps around keeps order.
std::uint32_t Ahead(std::uint32_t at, std::uint32_t from) {
    const auto distance = static_cast<std::int32_t>(at - from);
    return distance < 0 ? 0 : static_cast<std::uint32_t>(distance);
}

} // namespace

void VirtualClock::Play(UiTimer& timer) {
    const std::size_t index = timers_.size();
    timers_.push_back({&timer, now + IntervalOf(timer)});
    QObject::connect(&timer, &UiTimer::Started, &timer, [this, index] {
        timers_[index].due = now + IntervalOf(*timers_[index].timer);
    });
    QObject::connect(&timer, &QObject::destroyed,
                     [this, index] { timers_[index].timer = nullptr; });
}

void VirtualClock::After(std::uint32_t ms, std::function<void()> action) {
    actions_.push_back({now + ms, scheduled_++, std::move(action)});
}

void VirtualClock::Run(std::uint32_t ms) {
    RunUntil([] { return false; }, ms);
}

bool VirtualClock::RunUntil(const std::function<bool()>& done, std::uint32_t limitMs) {
    const std::uint32_t end = now + limitMs;
    DeliverPosted();
    std::uint32_t moment = 0;
    while (!done() && NextMoment(end, moment)) {
        now = moment;
        FireAt(moment);
    }
    if (!done())
        now = end;
    return done();
}

bool VirtualClock::NextMoment(std::uint32_t end, std::uint32_t& moment) const {
    std::uint32_t best = end - now;
    bool found = false;
    auto consider = [&](std::uint32_t at) {
        const std::uint32_t in = Ahead(at, now);
        if (in <= best) {
            best = in;
            found = true;
        }
    };
    for (const Played& p : timers_)
        if (p.timer && Running(*p.timer))
            consider(p.due);
    for (const Action& a : actions_)
        consider(a.at);
    moment = now + best;
    return found;
}

void VirtualClock::FireAt(std::uint32_t moment) {
    for (std::size_t i = 0; i < timers_.size(); ++i) {
        UiTimer* timer = timers_[i].timer;
        if (!timer || !Running(*timer) || Ahead(timers_[i].due, moment) > 0)
            continue;
        // Still enabled after its handlers ran, it fires again one interval
        // on; a handler that restarts it moves that.
        timers_[i].due = moment + IntervalOf(*timer);
        timer->Fire();
        DeliverPosted();
    }
    std::vector<Action> due;
    for (auto it = actions_.begin(); it != actions_.end();) {
        if (Ahead(it->at, moment) == 0) {
            due.push_back(std::move(*it));
            it = actions_.erase(it);
        } else {
            ++it;
        }
    }
    std::sort(due.begin(), due.end(),
              [](const Action& a, const Action& b) { return a.order < b.order; });
    for (Action& a : due) {
        a.run();
        DeliverPosted();
    }
}

// What the code posted for the event loop (the serial layer's news of a
// port, a step that waits for the events already waiting) is delivered at
// the moment it was posted. Qt delivers what was posted while it delivers
// only in its next round; a chain of such steps is a few rounds long.
void VirtualClock::DeliverPosted() {
    constexpr int kRounds = 8;
    if (QCoreApplication::instance())
        for (int round = 0; round < kRounds; ++round)
            QCoreApplication::sendPostedEvents();
}
