#pragma once

#include "ThermocoupleKind.h"
#include "TypeFacts.h"

#include <QString>
#include <optional>
#include <vector>

// "类型核对": which thermocouple is wired to a channel? From the channel's
// reading under its set type, with the module temperature as the cold
// junction, the voltage the module measured, and what each of the eight
// types would read from it. Given a reference temperature (a reference
// thermometer, a calibrator), the types are ranked by how near they come.
namespace Thermo {

struct AsIfReading {
    Type type;
    // What a module set to this type would read; nullopt where no
    // temperature of the type gives the voltage.
    std::optional<double> celsius;
    RangeVerdict verdict; // Impossible where there is no reading
    // With a reference: how far the reading lies from it, and whether
    // within the type's class 2 tolerance there.
    std::optional<double> offReference;
    bool fits = false;
};

struct TypeCheck {
    Type set;
    double reading;
    double moduleTemperature;
    double voltage; // mV at the module's terminals
    std::optional<double> reference;
    // All eight types, the set one included: in the module's order, or with a
    // reference the nearest first (those without a reading last).
    std::vector<AsIfReading> rows;
    // Another type that fits the reference when the set one does not (the
    // nearest such).
    std::optional<Type> suggested;
};

// nullopt when the reading or the module temperature lie outside the set
// type's reference range: then there is no voltage to start from.
std::optional<TypeCheck> CheckTypes(Type set, double reading, double moduleTemperature,
                                    std::optional<double> reference = std::nullopt);

// With a reference: "读数与J型相符 (设定为K型)", "读数与设定的K型相符" or that
// no type fits; "" without one.
QString SuggestionText(const TypeCheck& check);

} // namespace Thermo
