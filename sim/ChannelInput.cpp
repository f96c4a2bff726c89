/*
 * Computes a channel's reading the way the module would. The tip temperature, raised along the
 * warming curve, gives a terminal voltage for the wired type. Swapped legs and a short act on that
 * voltage. The set type's compensation, with the module temperature as the cold junction, then
 * turns the voltage back into tenths.
 */
#include "ChannelInput.h"

#include "ColdJunction.h"
#include "Its90.h"

#include <algorithm>
#include <cmath>

namespace {

double Within(Thermo::Span span, double celsius) {
    return std::clamp(celsius, span.low, span.high);
}

// Elapsed time is clamped at zero, so a now earlier than the start counts as no time at all.
double SecondsSince(std::int64_t sinceMs, std::int64_t nowMs) {
    return static_cast<double>(std::max<std::int64_t>(0, nowMs - sinceMs)) / 1000.0;
}

// The start time is taken only on the off-to-on change; staying on keeps it, and turning off
// forgets it.
void Follow(bool on, std::optional<std::int64_t>& sinceMs, std::int64_t nowMs) {
    if (!on)
        sinceMs.reset();
    else if (!sinceMs)
        sinceMs = nowMs;
}

} // namespace

void ChannelInput::SetBench(bool shorted, bool warmed, bool reversed, std::int64_t nowMs) {
    Follow(shorted, shortedSinceMs_, nowMs);
    Follow(warmed, warmedSinceMs_, nowMs);
    reversed_ = reversed;
}

bool ChannelInput::Active() const {
    return wired_ || shortedSinceMs_ || warmedSinceMs_ || reversed_;
}

int ChannelInput::ReadingTenths(Thermo::Type set, double sensor, double module,
                                std::int64_t nowMs) const {
    const Thermo::Type wired = wired_.value_or(set);
    double tip = sensor;
    // Eight seconds after warming starts, the tip is up 8·(1−e⁻¹) ≈ 5.06 ℃.
    if (warmedSinceMs_)
        tip += kWarmRise * (1 - std::exp(-SecondsSince(*warmedSinceMs_, nowMs) / kWarmSeconds));
    // A sensor or board beyond a function's range counts as at its end.
    const Thermo::Span wiredRange = Thermo::ReferenceRange(wired);
    double volts =
        *Thermo::TerminalVoltage(wired, Within(wiredRange, tip), Within(wiredRange, module));
    if (reversed_)
        volts = -volts;
    // The voltage decays while shorted: after 1 s it is e⁻¹ ≈ 37 % of its value, after 3 s about 5
    // %.
    if (shortedSinceMs_)
        volts *= std::exp(-SecondsSince(*shortedSinceMs_, nowMs) / kShortSeconds);

    const double junction = Within(Thermo::ReferenceRange(set), module);
    double reading = 0;
    if (const auto r = Thermo::CompensatedReading(set, volts, junction)) {
        reading = *r;
    } else {
        // The compensated value falls outside the inverse function, so the sum is compared with
        // the EMF at the readable low end to choose which end it reads as.
        const Thermo::Span readable = Thermo::InverseRange(set);
        const double sum = volts + *Thermo::Emf(set, junction);
        reading = sum < *Thermo::Emf(set, readable.low) ? readable.low : readable.high;
    }
    // Rounded to the nearest tenth: 25.34 ℃ gives 253.
    return static_cast<int>(std::lround(reading * 10));
}
