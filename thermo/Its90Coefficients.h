#pragma once

#include "ThermocoupleKind.h"

#include <vector>

namespace Thermo {

// One piece of a type's reference function: E(t) in mV (reference junction
// at 0 ℃) = c0 + c1·t + ... + cn·t^n for t in ℃ from `low` to `high`.
struct Its90Segment {
    Type type;
    double low;
    double high;
    std::vector<double> coefficients; // c0 first
};

// Type K from 0 ℃ up adds a0·exp(a1·(t − a2)²).
struct Its90KExponential {
    double a0;
    double a1;
    double a2;
};

// Every type's pieces, each type's in ascending temperature.
const std::vector<Its90Segment>& Its90Segments();
const Its90KExponential& Its90KTerm();

} // namespace Thermo
