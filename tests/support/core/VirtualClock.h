#pragma once

#include "TickCounter.h"

#include <cstdint>
#include <functional>
#include <vector>

class UiTimer;

// Time the test moves. It is the tick counter the code under test reads,
// and it plays Manual timers as wall time would: each fires once its own
// interval has run out since it last started, again and again while it
// stays enabled, and not at all once stopped; a single-shot timer is one
// its handler stops. Timers due at the same moment fire in the order they
// were handed to Play(); hand them over in the order their owners
// subscribed to them. Actions scheduled with After() run at their moment,
// after the timers due then.
class VirtualClock : public TickCounter {
public:
    std::uint32_t now = 0;

    std::uint32_t GetTickCount() override { return now; }
    // Moves time without firing anything.
    void Advance(std::uint32_t ms) { now += ms; }

    // Plays `timer` from now on; a timer already running is due one
    // interval from now.
    void Play(UiTimer& timer);
    // Runs `action` `ms` from now.
    void After(std::uint32_t ms, std::function<void()> action);
    // Whether actions are still waiting for their moment.
    bool ActionsPending() const { return !actions_.empty(); }

    // Plays `ms` of wall time.
    void Run(std::uint32_t ms);
    // Plays wall time until `done` holds (checked before each moment
    // something happens) or `limitMs` have passed; returns done().
    bool RunUntil(const std::function<bool()>& done, std::uint32_t limitMs);

private:
    struct Played {
        UiTimer* timer;
        std::uint32_t due;
    };
    struct Action {
        std::uint32_t at;
        std::uint64_t order;
        std::function<void()> run;
    };

    // The next moment something is due, if it comes by `end`.
    bool NextMoment(std::uint32_t end, std::uint32_t& moment) const;
    void FireAt(std::uint32_t moment);
    static void DeliverPosted();

    std::vector<Played> timers_;
    std::vector<Action> actions_;
    std::uint64_t scheduled_ = 0;
};
