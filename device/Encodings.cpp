#include "Encodings.h"

#include <QStringView>

namespace {

// A field's text split into its parts: [+|-]digits[.digits], spaces around.
struct DecimalParts {
    bool negative = false;
    QStringView whole;    // may be empty (".5")
    QStringView fraction; // may be empty ("1" or "1.")
};

bool AllDigits(QStringView text) {
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

std::optional<DecimalParts> SplitDecimal(const QString& text) {
    QStringView rest = QStringView(text).trimmed();
    DecimalParts parts;
    if (!rest.isEmpty() && (rest.front() == u'-' || rest.front() == u'+')) {
        parts.negative = rest.front() == u'-';
        rest = rest.sliced(1);
    }
    const qsizetype point = rest.indexOf(u'.');
    parts.whole = point < 0 ? rest : rest.first(point);
    parts.fraction = point < 0 ? QStringView() : rest.sliced(point + 1);
    if (parts.whole.isEmpty() && parts.fraction.isEmpty())
        return std::nullopt;
    if (!AllDigits(parts.whole) || !AllDigits(parts.fraction))
        return std::nullopt;
    return parts;
}

// The whole digits as a number, or nullopt once it passes limit (so a long
// run of digits cannot overflow).
std::optional<std::int64_t> WholeValue(QStringView digits, std::int64_t limit) {
    std::int64_t value = 0;
    for (const QChar c : digits) {
        value = value * 10 + (c.unicode() - u'0');
        if (value > limit)
            return std::nullopt;
    }
    return value;
}

bool AllZeros(QStringView digits) {
    for (const QChar c : digits)
        if (c != u'0')
            return false;
    return true;
}

// A magnitude and the decimal digits that follow its last unit, rounded:
// above half up, below half down, exactly half to the even neighbour.
std::int64_t RoundHalfEven(std::int64_t units, QStringView beyond) {
    if (beyond.isEmpty())
        return units;
    const int first = beyond[0].unicode() - u'0';
    const bool exactHalf = first == 5 && AllZeros(beyond.sliced(1));
    if (first > 5 || (first == 5 && !exactHalf) || (exactHalf && units % 2 != 0))
        return units + 1;
    return units;
}

} // namespace

std::optional<std::uint16_t> EncodeOffset(const QString& text) {
    const auto parts = SplitDecimal(text);
    if (!parts)
        return std::nullopt;
    constexpr std::int64_t kMostTenths = 32768; // magnitude of -3276.8
    const auto whole = WholeValue(parts->whole, kMostTenths / 10);
    if (!whole)
        return std::nullopt;
    // Tenths as an exact integer, then the digits past the tenths round it.
    const QStringView fraction = parts->fraction;
    std::int64_t tenths =
        RoundHalfEven(*whole * 10 + (fraction.isEmpty() ? 0 : fraction[0].unicode() - u'0'),
                      fraction.size() > 1 ? fraction.sliced(1) : QStringView());
    if (parts->negative)
        tenths = -tenths;
    if (tenths < -32768 || tenths > 32767)
        return std::nullopt;
    return static_cast<std::uint16_t>(tenths);
}

std::optional<std::uint16_t> EncodeStation(const QString& text) {
    const auto parts = SplitDecimal(text);
    if (!parts)
        return std::nullopt;
    const auto whole = WholeValue(parts->whole, 65535);
    if (!whole)
        return std::nullopt;
    const std::int64_t magnitude = RoundHalfEven(*whole, parts->fraction);
    // A negative that rounds to zero is zero; any other would wrap.
    if (magnitude > 65535 || (parts->negative && magnitude != 0))
        return std::nullopt;
    return static_cast<std::uint16_t>(magnitude);
}

int GuardBaudPosition(int position) {
    constexpr int kUnsupported43000 = 8;
    constexpr int k9600 = 5;
    return position == kUnsupported43000 ? k9600 : position;
}

QString DecimalText(int tenths) {
    // Work on the magnitude so -32768 and -5 ("-0.5") need no special case.
    const long magnitude = tenths < 0 ? -static_cast<long>(tenths) : tenths;
    QString text = tenths < 0 ? QStringLiteral("-") : QString();
    text += QString::number(magnitude / 10);
    if (magnitude % 10 != 0)
        text += u'.' + QString::number(magnitude % 10);
    return text;
}
