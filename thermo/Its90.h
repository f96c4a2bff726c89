#pragma once

#include "ThermocoupleKind.h"

#include <optional>

// The ITS-90 reference functions of the module's eight types: the voltage
// of a thermocouple whose reference junction is at 0 ℃, and back.
namespace Thermo {

// Where the type's reference function is defined.
Span ReferenceRange(Type type);
// Where some type's reference function is defined, -270 to 1820 ℃: no
// thermocouple of the eight reads outside it (and absolute zero, -273.15 ℃,
// lies below it).
Span AnyTypeReferenceRange();
// E(t) in mV; nullopt outside the reference range.
std::optional<double> Emf(Type type, double celsius);

// Where E(t) rises all the way and so has one t for each voltage: the
// reference range, except type B from the lowest point of its dip (about
// 21 ℃) up. Below that a type B voltage stands for two temperatures.
Span InverseRange(Type type);
// The t in InverseRange with E(t) = millivolts, to well within 0.001 ℃;
// nullopt for a voltage outside E(InverseRange).
std::optional<double> Temperature(Type type, double millivolts);

} // namespace Thermo
