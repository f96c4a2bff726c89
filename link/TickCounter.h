#pragma once

#include <cstdint>

// The platform's 32-bit millisecond tick counter. It wraps around, so
// elapsed times are taken as unsigned differences.
class TickCounter {
public:
    virtual ~TickCounter() = default;
    virtual std::uint32_t GetTickCount() = 0;
};

// Milliseconds of a monotonic clock, truncated to 32 bits.
TickCounter& DefaultTickCounter();
