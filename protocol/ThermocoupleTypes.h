#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The thermocouple types in the module's order: registers 0x0258/0x0259 hold
// the position in this list (the type code), 0 = K ... 7 = N; the window's
// type lists show the letters in the same order.
namespace ThermocoupleType {

inline constexpr char kLetters[] = "KJRSTEBN";
constexpr int kCodeCount = static_cast<int>(sizeof kLetters - 1);
constexpr int kLastCode = kCodeCount - 1;

// "K" for 0 ... "N" for 7; nullopt outside the list.
std::optional<QString> LetterOfCode(int code);
// The code of a letter, either case; nullopt for any other character.
std::optional<int> CodeOfLetter(QChar letter);
// "K", "J", ... "N".
QStringList Letters();

} // namespace ThermocoupleType
