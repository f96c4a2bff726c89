#pragma once

#include "ThermocoupleKind.h"

#include <optional>

// How a transmitter reads a thermocouple: the voltage at its terminals is
// E(hot) − E(terminals), and it adds E(terminals) of its set type, measured
// by its own temperature sensor (cold-junction compensation), before it
// turns the sum back into a temperature with its set type's function. Wire
// another type, or the wires the wrong way round, and it reads something
// else; the same two steps, run backwards, tell what it measured.
namespace Thermo {

// The voltage in mV of a thermocouple of type `wired` with its tip at
// `hot` and its ends at `coldJunction`; nullopt where either lies outside
// the type's reference range.
std::optional<double> TerminalVoltage(Type wired, double hot, double coldJunction);
// The reading of a transmitter set to `set` whose terminals, at
// `coldJunction`, carry `millivolts`; nullopt where the sum lies beyond the
// set type's function.
std::optional<double> CompensatedReading(Type set, double millivolts, double coldJunction);

} // namespace Thermo
