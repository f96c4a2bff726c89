/*
 * Builds each type's reference function once, on first use, from the coefficient pieces, and finds
 * its inverse span by ternary search; E(t) is evaluated piecewise and inverted by bisection over
 * that rising span.
 */
#include "Its90.h"

#include <algorithm>

#include "Its90Coefficients.h"

#include <cmath>

namespace Thermo {
namespace {

struct ReferenceFunction {
    std::vector<const Its90Segment*> pieces; // ascending
    Span reference{0, 0};
    Span inverse{0, 0};
};

double Polynomial(const std::vector<double>& c, double t) {
    double sum = 0;
    // Horner's rule from the highest coefficient: for c = {1, 2, 3} and t = 2, sum goes 3, 8, 17.
    for (auto it = c.rbegin(); it != c.rend(); ++it)
        sum = sum * t + *it;
    return sum;
}

// E(t) for t within the reference range.
double Evaluate(Type type, const ReferenceFunction& f, double t) {
    // Starts at the last piece as a fallback; the first piece whose high reaches t wins, so a
    // shared boundary goes to the lower piece.
    const Its90Segment* piece = f.pieces.back();
    for (const Its90Segment* p : f.pieces)
        if (t <= p->high) {
            piece = p;
            break;
        }
    double e = Polynomial(piece->coefficients, t);
    // The exponential term is added only to type K pieces that start at or above 0 ℃.
    if (type == Type::K && piece->low >= 0) {
        const Its90KExponential& k = Its90KTerm();
        e += k.a0 * std::exp(k.a1 * (t - k.a2) * (t - k.a2));
    }
    return e;
}

// The lowest point of E over the reference range: its low end for a function
// that rises throughout, the bottom of the dip for type B.
double LowestPoint(Type type, const ReferenceFunction& f) {
    double a = f.reference.low;
    double b = f.reference.high;
    // Ternary search for a minimum keeps the two thirds that must hold it, which holds only if E
    // has a single dip on the range.
    while (b - a > 1e-9) {
        const double m1 = a + (b - a) / 3;
        const double m2 = b - (b - a) / 3;
        if (Evaluate(type, f, m1) < Evaluate(type, f, m2))
            b = m2;
        else
            a = m1;
    }
    // Snaps to the range's low end when the minimum lies within 1e-6 ℃ of it, so a function that
    // rises throughout keeps its exact low bound.
    return a - f.reference.low < 1e-6 ? f.reference.low : a;
}

const ReferenceFunction& FunctionOf(Type type) {
    static const std::array<ReferenceFunction, kTypes.size()> functions = [] {
        std::array<ReferenceFunction, kTypes.size()> all;
        for (const Its90Segment& s : Its90Segments())
            all[static_cast<std::size_t>(CodeOf(s.type))].pieces.push_back(&s);
        for (const Type t : kTypes) {
            ReferenceFunction& f = all[static_cast<std::size_t>(CodeOf(t))];
            f.reference = {f.pieces.front()->low, f.pieces.back()->high};
            f.inverse = {LowestPoint(t, f), f.reference.high};
        }
        return all;
    }();
    return functions[static_cast<std::size_t>(CodeOf(type))];
}

} // namespace

Span ReferenceRange(Type type) {
    return FunctionOf(type).reference;
}

Span AnyTypeReferenceRange() {
    Span any = ReferenceRange(kTypes.front());
    for (const Type type : kTypes) {
        any.low = std::min(any.low, ReferenceRange(type).low);
        any.high = std::max(any.high, ReferenceRange(type).high);
    }
    return any;
}

std::optional<double> Emf(Type type, double celsius) {
    const ReferenceFunction& f = FunctionOf(type);
    if (!f.reference.Contains(celsius))
        return std::nullopt;
    return Evaluate(type, f, celsius);
}

Span InverseRange(Type type) {
    return FunctionOf(type).inverse;
}

std::optional<double> Temperature(Type type, double millivolts) {
    const ReferenceFunction& f = FunctionOf(type);
    double low = f.inverse.low;
    double high = f.inverse.high;
    // A voltage beyond E at the span's ends has no root on it.
    if (millivolts < Evaluate(type, f, low) || millivolts > Evaluate(type, f, high))
        return std::nullopt;
    // Bisection: E rises on the span, so the root stays bracketed; 2000 ℃
    // halve to under 1e-9 ℃ in about 41 steps.
    while (high - low > 1e-9) {
        const double mid = (low + high) / 2;
        if (Evaluate(type, f, mid) < millivolts)
            low = mid;
        else
            high = mid;
    }
    return (low + high) / 2;
}

} // namespace Thermo
