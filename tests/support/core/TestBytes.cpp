/*
 * Converts between the two byte containers, reads and prints hex text, and builds wire frames from
 * command text through CompleteFrame. Malformed hex or command text gives an empty result and a
 * warning naming the text.
 */
#include "TestBytes.h"

#include "FrameCodec.h"

#include <QtGlobal>
#include <algorithm>
#include <cctype>

ByteArray ToBytes(const QByteArray& raw) {
    return ByteArray(raw.begin(), raw.end());
}

QByteArray ToQByteArray(const ByteArray& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

QByteArray HexBytes(const QString& text) {
    // Checked here because QByteArray::fromHex skips what it cannot read.
    const QByteArray digits = text.toLatin1().replace(' ', "");
    const bool wellFormed =
        digits.size() % 2 == 0 && std::all_of(digits.begin(), digits.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c));
        });
    if (!wellFormed) {
        qWarning("not hex bytes: \"%s\"", qPrintable(text));
        return {};
    }
    return QByteArray::fromHex(digits);
}

QByteArray Framed(const QString& commandText) {
    const auto frame = CompleteFrame(commandText);
    if (!frame) {
        qWarning("not a command text: \"%s\"", qPrintable(commandText));
        return {};
    }
    return ToQByteArray(*frame);
}

QString HexText(const QByteArray& bytes) {
    // Example: bytes 0x00 0x03 0x0a become "00 03 0A"; the spaced hex is uppercased as a whole.
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QString HexText(const ByteArray& bytes) {
    return HexText(ToQByteArray(bytes));
}

// Empty when the command text is not one, as with Framed.
ByteArray FramedBytes(const QString& commandText) {
    return ToBytes(Framed(commandText));
}
