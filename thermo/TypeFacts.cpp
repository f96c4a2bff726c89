/*
 * Holds each type's metals and class 1 and class 2 bands in a table indexed by type code. FactsOf
 * is the one lookup. The working range, the class 2 tolerances and the tooltip read class2 through
 * it. CheckRange pairs the table with ReferenceRange to grade a reading, and the text helpers turn
 * a verdict or a type into what the window shows.
 */
#include "TypeFacts.h"

#include "Encodings.h"
#include "Its90.h"

#include <algorithm>
#include <cmath>

namespace Thermo {
namespace {

// IEC 60584-1: the larger of the fixed band and the share of |t|.
constexpr Tolerance Either(double fixed, double perDegree) {
    // With base and from at zero the band is max(fixed, perDegree·|t|): K class 2, Either(2.5,
    // 0.0075), gives ±2.5 ℃ up to about 333 ℃ and ±3.75 ℃ at 500 ℃.
    return {fixed, 0, perDegree, 0};
}

// clang-format off
constexpr std::array<TypeFacts, kTypes.size()> kFacts{{
    {Type::K, "镍铬-镍硅", ToleranceClass{{-40, 1000}, Either(1.5, 0.004)}, {{-40, 1200}, Either(2.5, 0.0075)}},
    {Type::J, "铁-铜镍",   ToleranceClass{{-40, 750},  Either(1.5, 0.004)}, {{-40, 750},  Either(2.5, 0.0075)}},
    {Type::R, "铂铑13-铂", ToleranceClass{{0, 1600},   {1.0, 1.0, 0.003, 1100}}, {{0, 1600}, Either(1.5, 0.0025)}},
    {Type::S, "铂铑10-铂", ToleranceClass{{0, 1600},   {1.0, 1.0, 0.003, 1100}}, {{0, 1600}, Either(1.5, 0.0025)}},
    {Type::T, "铜-铜镍",   ToleranceClass{{-40, 350},  Either(0.5, 0.004)}, {{-40, 350},  Either(1.0, 0.0075)}},
    {Type::E, "镍铬-铜镍", ToleranceClass{{-40, 800},  Either(1.5, 0.004)}, {{-40, 900},  Either(2.5, 0.0075)}},
    {Type::B, "铂铑30-铂铑6", std::nullopt,                                  {{600, 1700}, Either(0, 0.0025)}},
    {Type::N, "镍铬硅-镍硅", ToleranceClass{{-40, 1000}, Either(1.5, 0.004)}, {{-40, 1200}, Either(2.5, 0.0075)}},
}};
// clang-format on

constexpr bool InModuleOrder() {
    // Checked at compile time, so a reordered row fails the build instead of giving a type
    // another's facts.
    for (std::size_t i = 0; i < kTypes.size(); ++i)
        if (kFacts[i].type != kTypes[i])
            return false;
    return true;
}
static_assert(InModuleOrder(), "the facts are looked up by type code");

QString FixedText(double value) {
    return QString::number(value, 'f', 1);
}

} // namespace

double Tolerance::At(double celsius) const {
    // Using |t| gives −200 ℃ and 200 ℃ one band. Below `from` the grown part shrinks and the fixed
    // band wins: R class 1 at 500 ℃ gives max(1.0, −0.8) = 1.0.
    return std::max(fixed, base + perDegree * (std::abs(celsius) - from));
}

const TypeFacts& FactsOf(Type type) {
    return kFacts[static_cast<std::size_t>(CodeOf(type))];
}

Span WorkingRange(Type type) {
    return FactsOf(type).class2.range;
}

double Class2Tolerance(Type type, double celsius) {
    return FactsOf(type).class2.tolerance.At(celsius);
}

std::optional<double> Class2ToleranceWithin(Type type, double celsius) {
    if (!WorkingRange(type).Contains(celsius))
        return std::nullopt;
    return Class2Tolerance(type, celsius);
}

RangeVerdict CheckRange(Type type, double celsius) {
    // The reference range is tested first, so a reading outside both is Impossible rather than
    // OutsideWorking.
    if (!ReferenceRange(type).Contains(celsius))
        return RangeVerdict::Impossible;
    if (!WorkingRange(type).Contains(celsius))
        return RangeVerdict::OutsideWorking;
    return RangeVerdict::Ok;
}

QString CelsiusText(double celsius) {
    return DecimalText(static_cast<int>(std::lround(celsius * 10)));
}

QString SpanText(Span span) {
    return QStringLiteral("(%1~%2℃)").arg(CelsiusText(span.low), CelsiusText(span.high));
}

QString RangeText(Type type, RangeVerdict verdict) {
    switch (verdict) {
    case RangeVerdict::Ok:
        return {};
    case RangeVerdict::OutsideWorking:
        return QStringLiteral("超出%1型工作范围 %2")
            .arg(LetterOf(type), SpanText(WorkingRange(type)));
    case RangeVerdict::Impossible:
        return QStringLiteral("不可能的读数: 超出%1型分度范围 %2")
            .arg(LetterOf(type), SpanText(ReferenceRange(type)));
    }
    return {};
}

QString RangeKey(RangeVerdict verdict) {
    switch (verdict) {
    case RangeVerdict::Ok:
        return QStringLiteral("ok");
    case RangeVerdict::OutsideWorking:
        return QStringLiteral("outside_working");
    case RangeVerdict::Impossible:
        return QStringLiteral("impossible");
    }
    return {};
}

QString TypeTooltip(Type type) {
    const TypeFacts& facts = FactsOf(type);
    const Tolerance& t = facts.class2.tolerance;
    const QString share = QStringLiteral("±%1|t|").arg(t.perDegree);
    const QString tolerance =
        t.fixed > 0 ? QStringLiteral("±%1℃ 或 %2 (取大者)").arg(FixedText(t.fixed), share) : share;
    return QStringLiteral("%1型: %2\n工作范围 %3~%4℃\n2级允差 %5")
        .arg(LetterOf(type), QString::fromUtf8(facts.metals), CelsiusText(facts.class2.range.low),
             CelsiusText(facts.class2.range.high), tolerance);
}

} // namespace Thermo
