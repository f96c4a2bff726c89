/*
 * Maps the module's type codes to and from Type, gives each type's letter, and turns the module's
 * signed tenths into degrees, with its error value meaning no reading.
 */
#include "ThermocoupleKind.h"

#include "RegisterMap.h"
#include "ThermocoupleTypes.h"

namespace Thermo {

static_assert(kTypes.size() == ThermocoupleType::kCodeCount,
              "the module's type list and ours must agree");

std::optional<Type> TypeOfCode(int code) {
    if (code < 0 || code >= ThermocoupleType::kCodeCount)
        return std::nullopt;
    return kTypes[static_cast<std::size_t>(code)];
}

int CodeOf(Type type) {
    // The enumerators are declared in code order, so the cast gives the code.
    return static_cast<int>(type);
}

QString LetterOf(Type type) {
    return *ThermocoupleType::LetterOfCode(CodeOf(type));
}

std::optional<double> CelsiusOfWire(int tenths) {
    if (tenths == RegisterMap::kTemperatureError)
        return std::nullopt;
    return tenths / 10.0;
}

} // namespace Thermo
