#pragma once

#include <QString>
#include <array>
#include <optional>

// The module's eight thermocouple types, by the code it keeps in its type
// registers (0 = K ... 7 = N).
namespace Thermo {

enum class Type { K, J, R, S, T, E, B, N };

inline constexpr std::array<Type, 8> kTypes{Type::K, Type::J, Type::R, Type::S,
                                            Type::T, Type::E, Type::B, Type::N};

// nullopt for a code outside 0..7.
std::optional<Type> TypeOfCode(int code);
int CodeOf(Type type);
// "K" ... "N".
QString LetterOf(Type type);

// A closed span of temperatures in ℃.
struct Span {
    double low;
    double high;

    bool Contains(double celsius) const { return low <= celsius && celsius <= high; }
};

// A temperature as the module sends it (signed tenths) in ℃; nullopt for its
// open-sensor value.
std::optional<double> CelsiusOfWire(int tenths);

} // namespace Thermo
