/*
 * Works back from a channel's reading to its terminal voltage, then computes what each type would
 * read from that voltage with the same cold junction. Each row is range-checked. With a reference,
 * each row also gets its distance from it and a fit test, and the rows are ranked. When the set
 * type misses, the nearest fitting type is suggested, and SuggestionText turns the result into one
 * line.
 */
#include "TypeFinder.h"

#include "ColdJunction.h"

#include <algorithm>
#include <cmath>

namespace Thermo {

std::optional<TypeCheck> CheckTypes(Type set, double reading, double moduleTemperature,
                                    std::optional<double> reference) {
    // The module read `reading` from its terminal voltage plus the
    // compensation of its set type.
    const auto voltage = TerminalVoltage(set, reading, moduleTemperature);
    if (!voltage)
        return std::nullopt;
    TypeCheck check{set, reading, moduleTemperature, *voltage, reference, {}, std::nullopt};
    for (const Type type : kTypes) {
        AsIfReading row{type, std::nullopt, RangeVerdict::Impossible, std::nullopt, false};
        // The set type reads what the module sent, not a round trip of it.
        row.celsius = type == set ? std::optional<double>(reading)
                                  : CompensatedReading(type, *voltage, moduleTemperature);
        if (row.celsius) {
            row.verdict = CheckRange(type, *row.celsius);
            if (reference) {
                row.offReference = std::abs(*row.celsius - *reference);
                // The tolerance is taken at the reference temperature, not at the reading.
                row.fits = *row.offReference <= Class2Tolerance(type, *reference);
            }
        }
        check.rows.push_back(row);
    }
    if (!reference)
        return check;
    // Stable, so ties keep the module's order. Rows with an offReference come before those
    // without, and the rest are ordered by distance.
    std::stable_sort(check.rows.begin(), check.rows.end(),
                     [](const AsIfReading& a, const AsIfReading& b) {
                         if (!a.offReference || !b.offReference)
                             return a.offReference.has_value() && !b.offReference;
                         return *a.offReference < *b.offReference;
                     });
    // Every type is in kTypes, so the set row is always found.
    const auto setRow = std::find_if(check.rows.begin(), check.rows.end(),
                                     [set](const AsIfReading& r) { return r.type == set; });
    // A fitting set type gets no suggestion, even when another type lies nearer.
    if (setRow->fits)
        return check;
    // Rows are sorted nearest first, so the first fitting row is the nearest fit.
    const auto best = std::find_if(check.rows.begin(), check.rows.end(),
                                   [](const AsIfReading& r) { return r.fits; });
    if (best != check.rows.end())
        check.suggested = best->type;
    return check;
}

QString SuggestionText(const TypeCheck& check) {
    if (!check.reference)
        return {};
    if (check.suggested)
        return QStringLiteral("读数与%1型相符 (设定为%2型)")
            .arg(LetterOf(*check.suggested), LetterOf(check.set));
    const bool setFits =
        std::any_of(check.rows.begin(), check.rows.end(),
                    [&](const AsIfReading& r) { return r.type == check.set && r.fits; });
    if (setFits)
        return QStringLiteral("读数与设定的%1型相符").arg(LetterOf(check.set));
    return QStringLiteral("没有类型与参考温度相符: 检查参考温度和接线");
}

} // namespace Thermo
