/*
 * Maps thermocouple type codes to letters by their position in kLetters, maps letters back
 * case-insensitively, and lists every letter in code order.
 */
#include "ThermocoupleTypes.h"

namespace ThermocoupleType {

std::optional<QString> LetterOfCode(int code) {
    if (code < 0 || code >= kCodeCount)
        return std::nullopt;
    return QString(QLatin1Char(kLetters[code]));
}

std::optional<int> CodeOfLetter(QChar letter) {
    const QChar upper = letter.toUpper();
    for (int code = 0; code < kCodeCount; ++code)
        if (upper == QLatin1Char(kLetters[code]))
            return code;
    return std::nullopt;
}

QStringList Letters() {
    QStringList letters;
    for (int code = 0; code < kCodeCount; ++code)
        letters << *LetterOfCode(code);
    return letters;
}

} // namespace ThermocoupleType
