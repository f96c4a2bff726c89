#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// Field texts to register words. Each returns nullopt for text that cannot be
// encoded; the window then tells the technician and sends nothing.

// What the window and qx57ctl say when they refuse a field: a number that
// does not encode, a list with nothing chosen, the 43000 rate.
inline const QString kInvalidNumberText = QStringLiteral("请输入有效数值!");
inline const QString kNothingChosenText = QStringLiteral("请先选择");
inline const QString kNo43000Text = QStringLiteral("不支持43000");

// Offset in degrees, read as an exact decimal (no binary floating point),
// times ten, halves to even: "1.25" -> 12, "0.25" -> 2, "1.15" -> 12.
// Accepts tenths in -32768..32767 and returns their 16-bit two's complement.
std::optional<std::uint16_t> EncodeOffset(const QString& text);

// Station address: a number rounded to a whole one, halves to even ("2.5" ->
// 2, "1.5" -> 2), read as an exact decimal; accepts 0 to 65535 after rounding.
std::optional<std::uint16_t> EncodeStation(const QString& text);

// Baud list position 8 ("43000") is not supported by the module's line and
// is shown as position 5 ("9600"); every other position stands.
int GuardBaudPosition(int position);

// Tenths of a degree as the fields show them: "25.8", "25", "-1.5", "0.5", "0".
QString DecimalText(int tenths);
