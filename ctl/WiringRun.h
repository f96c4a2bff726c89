#pragma once

#include "WiringCheck.h"

#include <cstdint>
#include <functional>
#include <optional>

// A wiring check run from a terminal: a reading about every second, fed to
// the check, until it ends or the technician stops it. The clock and the
// wait are the caller's, so a test can run a minute of readings at once.
struct WiringPace {
    static constexpr int kIntervalMs = 1000;

    std::function<std::int64_t()> nowMs; // a steady clock
    // Waits `ms`; false when the run is to stop (Ctrl+C, end of input).
    std::function<bool(int ms)> wait;
};

// One reading at `ms`; nullopt when there is none this time. Setting `exit`
// ends the run with that status (the port is gone).
using WiringRead = std::function<std::optional<Thermo::CheckSample>(std::int64_t ms, int& exit)>;

enum class WiringEnd { Ended, Stopped, LineFailed };

struct WiringRunResult {
    WiringEnd end = WiringEnd::Stopped;
    int exit = 0; // LineFailed: the read's status
};

// Feeds `check` until it has ended; `show` sees each reading taken.
WiringRunResult RunWiringCheck(Thermo::WiringCheck& check, const WiringPace& pace,
                               const WiringRead& read,
                               const std::function<void(const Thermo::CheckSample&)>& show);
