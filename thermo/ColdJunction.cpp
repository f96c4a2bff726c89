/*
 * Chains the ITS-90 functions into a transmitter's two steps: forward through the wired type, back
 * through the set type.
 */
#include "ColdJunction.h"

#include "Its90.h"

namespace Thermo {

std::optional<double> TerminalVoltage(Type wired, double hot, double coldJunction) {
    const auto tip = Emf(wired, hot);
    const auto ends = Emf(wired, coldJunction);
    if (!tip || !ends)
        return std::nullopt;
    return *tip - *ends;
}

std::optional<double> CompensatedReading(Type set, double millivolts, double coldJunction) {
    // Compensation uses the set type, not the wired one.
    const auto compensation = Emf(set, coldJunction);
    if (!compensation)
        return std::nullopt;
    return Temperature(set, millivolts + *compensation);
}

} // namespace Thermo
