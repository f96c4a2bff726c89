#pragma once

#include "ThermocoupleKind.h"

#include <cstdint>
#include <optional>

// One input of the module as its converter sees it: a thermocouple's
// voltage, which the module turns into a reading with its set type and its
// own temperature as the cold junction. By default the wired thermocouple
// is of the set type and nothing is done to it, and the reading is the
// sensor's temperature; otherwise the reading is what a real module would
// show: another type wired, the legs swapped, the input shorted, the tip
// warmed.
class ChannelInput {
public:
    // Seconds for a short to bring the terminal voltage down (the input filter).
    static constexpr double kShortSeconds = 1.0;
    // A warmed tip: kWarmRise ℃ in the end, 1 − 1/e of it after kWarmSeconds.
    static constexpr double kWarmRise = 8.0;
    static constexpr double kWarmSeconds = 8.0;

    // nullopt: the set type.
    void SetWired(std::optional<Thermo::Type> wired) { wired_ = wired; }
    // A short and a warming start their curves at the moment they come on
    // and keep them while they stay on.
    void SetBench(bool shorted, bool warmed, bool reversed, std::int64_t nowMs);
    // Whether the reading is anything but the sensor's temperature.
    bool Active() const;
    // The module's reading in tenths, before its offset, for a tip at
    // `sensor` ℃ and terminals at `module` ℃. A sum beyond the set type's
    // function reads as the function's end.
    int ReadingTenths(Thermo::Type set, double sensor, double module, std::int64_t nowMs) const;

private:
    std::optional<Thermo::Type> wired_;
    std::optional<std::int64_t> shortedSinceMs_;
    std::optional<std::int64_t> warmedSinceMs_;
    bool reversed_ = false;
};
