#pragma once

#include "ThermocoupleKind.h"

#include <QString>
#include <optional>

// The types' ranges and tolerances after IEC 60584-1, the range check made
// on a reading, and the texts the tool shows for them. A type's working
// range is its class 2 range.
namespace Thermo {

// The larger of a fixed band and one that grows with the temperature:
// ±max(fixed, base + perDegree·(|t| − from)), in ℃.
struct Tolerance {
    double fixed;
    double base;
    double perDegree;
    double from;

    double At(double celsius) const;
};

struct ToleranceClass {
    Span range;
    Tolerance tolerance;
};

struct TypeFacts {
    Type type;
    const char* metals; // positive leg - negative leg, as Chinese tables name them
    std::optional<ToleranceClass> class1; // type B has none
    ToleranceClass class2;
};

const TypeFacts& FactsOf(Type type);
Span WorkingRange(Type type);
// The class 2 tolerance at a temperature, also outside the working range
// (where the band is the formula's).
double Class2Tolerance(Type type, double celsius);
// The same within the working range only, borders included: what a reading
// is judged by. Outside it the standard states no class 2 tolerance.
std::optional<double> Class2ToleranceWithin(Type type, double celsius);

enum class RangeVerdict {
    Ok,             // within the working range
    OutsideWorking, // the type can read it, but outside its class 2 range
    Impossible,     // outside the reference range: no such reading of this type
};

// Borders belong to the range inside them.
RangeVerdict CheckRange(Type type, double celsius);

// "" for a reading within range, "超出B型工作范围 (600~1700℃)", or
// "不可能的读数: 超出B型分度范围 (0~1820℃)".
QString RangeText(Type type, RangeVerdict verdict);
// "ok", "outside_working", "impossible": for machine-readable output.
QString RangeKey(RangeVerdict verdict);
// A type list entry's tooltip: the metals, working range and class 2
// tolerance, on three lines.
QString TypeTooltip(Type type);
// A temperature as the module shows it: rounded to tenths, "25.8", "-40", "1768.1".
QString CelsiusText(double celsius);
// A range as the range texts show it: "(600~1700℃)".
QString SpanText(Span span);

} // namespace Thermo
