/*
 * Turns command text into bytes, appends and checks the CRC, and formats bytes back to text;
 * CompleteFrame chains the text parse and GetCRC to build a frame for the wire.
 */
#include "FrameCodec.h"

#include <QStringList>
#include <algorithm>

namespace {

// Trims the space character only, and only at the two ends.
QString TrimSpaces(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == u' ')
        ++first;
    while (last > first && text.at(last - 1) == u' ')
        --last;
    return text.mid(first, last - first);
}

// One or two hex digits in either case: "a" gives 0x0A, "ff" 0xFF; three digits or any other
// character fail.
std::optional<std::uint8_t> ParseHexByte(const QString& part) {
    if (part.isEmpty() || part.size() > 2)
        return std::nullopt;
    unsigned value = 0;
    for (const QChar c : part) {
        const int digit = QStringView(u"0123456789ABCDEF").indexOf(c.toUpper());
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return static_cast<std::uint8_t>(value);
}

} // namespace

std::optional<ByteArray> GetByteArrForHexString(const QString& inHexString,
                                                const QString& Delimiter) {
    const QString body = TrimSpaces(inHexString);
    if (body.isEmpty() || Delimiter.isEmpty())
        return std::nullopt;
    ByteArray bytes;
    // Empty parts are kept so that a doubled delimiter, as in "01  03", fails the parse instead of
    // being skipped.
    for (const QString& part : body.split(Delimiter, Qt::KeepEmptyParts)) {
        const auto value = ParseHexByte(part);
        if (!value)
            return std::nullopt;
        bytes.push_back(*value);
    }
    return bytes;
}

void GetCRC(const ByteArray& Data, int Nums, std::uint8_t& crcL, std::uint8_t& crcH) {
    // Reflected polynomial 0xA001 from 0xFFFF: the bytes 01 03 00 00 00 01 give 0x0A84, sent as 84
    // then 0A.
    std::uint16_t crc = 0xFFFF;
    const std::size_t count = Nums > 0 ? std::min<std::size_t>(Nums, Data.size()) : 0;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= Data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1U) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001U)
                             : static_cast<std::uint16_t>(crc >> 1);
    }
    crcL = static_cast<std::uint8_t>(crc & 0xFF);
    crcH = static_cast<std::uint8_t>(crc >> 8);
}

bool CheckCRC(const ByteArray& Data, int Nums) {
    if (Nums < 3 || static_cast<std::size_t>(Nums) > Data.size())
        return false;
    std::uint8_t crcL = 0;
    std::uint8_t crcH = 0;
    // The CRC covers all but the last two bytes, which must hold it low byte first.
    GetCRC(Data, Nums - 2, crcL, crcH);
    return crcL == Data[Nums - 2] && crcH == Data[Nums - 1];
}

QString ByteText(std::uint8_t value) {
    // Width 2 with '0' fill, then upper case: 10 gives "0A".
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

QString GetHEXString(const ByteArray& bData) {
    QString text;
    text.reserve(static_cast<qsizetype>(bData.size()) * 3);
    for (std::size_t i = 0; i < bData.size(); ++i) {
        if (i > 0)
            text += u' ';
        text += ByteText(bData[i]);
    }
    return text;
}

void byte_to_Integer(float& Nums, std::uint8_t a, std::uint8_t B) {
    // Values above 32767 are negative: FF FE is 65534, read as -2.
    int value = a * 256 + B;
    if (value > 32767)
        value -= 65536;
    Nums = static_cast<float>(value);
}

std::optional<std::vector<std::int32_t>> initArr_Long(const QString& sArr) {
    std::vector<std::int32_t> numbers;
    for (const QString& part : sArr.split(u',', Qt::KeepEmptyParts)) {
        bool ok = false;
        // An empty part, such as from an empty list or a trailing comma, fails toInt and so fails
        // the whole list.
        const int value = part.trimmed().toInt(&ok, 10);
        if (!ok)
            return std::nullopt;
        numbers.push_back(value);
    }
    return numbers;
}

std::optional<ByteArray> CompleteFrame(const QString& commandText) {
    auto frame = GetByteArrForHexString(commandText, QStringLiteral(" "));
    if (!frame)
        return std::nullopt;
    // The count is taken before the resize, so the CRC covers the command bytes alone and lands in
    // the two new slots.
    const int n = static_cast<int>(frame->size());
    frame->resize(frame->size() + 2);
    GetCRC(*frame, n, (*frame)[n], (*frame)[n + 1]);
    return frame;
}
