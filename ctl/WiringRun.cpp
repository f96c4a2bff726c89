/*
 * Paces a wiring check. Each round waits for its due time, reads a sample stamped with the ms
 * since start, then shows it and feeds it to the check. The run ends when the check ends, wait
 * reports a stop, or read sets an exit status.
 */
#include "WiringRun.h"

#include <algorithm>

WiringRunResult RunWiringCheck(Thermo::WiringCheck& check, const WiringPace& pace,
                               const WiringRead& read,
                               const std::function<void(const Thermo::CheckSample&)>& show) {
    const std::int64_t start = pace.nowMs();
    for (std::int64_t due = start; !check.Ended(); due += WiringPace::kIntervalMs) {
        const std::int64_t now = pace.nowMs();
        if (!pace.wait(static_cast<int>(std::max<std::int64_t>(0, due - now))))
            return {WiringEnd::Stopped, 0};
        int exit = 0;
        const auto sample = read(pace.nowMs() - start, exit);
        if (exit != 0)
            return {WiringEnd::LineFailed, exit};
        // A round without a sample still advances due, so the pace holds.
        if (!sample)
            continue;
        show(*sample);
        check.Feed(*sample);
        // A slow answer pushes the next reading back rather than bunching them.
        due = std::max(due, pace.nowMs() - WiringPace::kIntervalMs);
    }
    return {WiringEnd::Ended, 0};
}
