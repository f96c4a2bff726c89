#pragma once

#include "TickCounter.h"

#include <cstdint>

class UiTimer;
class cComm;

// Time the test moves by hand. It is the tick counter the port object and the
// request cycle read, and, once Drive() has named them, it plays a port
// object's poll timer and a reply timer in manual mode as wall time would.
class VirtualClock : public TickCounter {
public:
    std::uint32_t now = 0;

    std::uint32_t GetTickCount() override { return now; }
    void Advance(std::uint32_t ms) { now += ms; }

    // Run() will fire `poll` on every 50 ms boundary while it is enabled, and
    // `reply` once its interval has passed since a burst report of `comm`
    // left it enabled. Call it after whatever else handles the burst report,
    // so the clock sees the reply timer as that handler left it.
    void Drive(cComm& comm, UiTimer& poll, UiTimer& reply);
    // Plays `ms` of wall time in 10 ms steps.
    void Run(int ms);

private:
    UiTimer* poll_ = nullptr;
    UiTimer* reply_ = nullptr;
    std::uint32_t armedAt_ = 0;
};
