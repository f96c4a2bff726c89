/*
 * Parses write frames (function 06 for one register, 10 for several) into address and value pairs.
 * ConfirmsWrite, WrittenBaudCode, DescribeWrite and ReadBackOf all go through WrittenRegisters. A
 * frame it rejects therefore confirms nothing, carries no baud code, describes as empty text and
 * has no read-back.
 */
#include "WrittenValues.h"

#include "BaudRates.h"
#include "Encodings.h"
#include "RegisterMap.h"
#include "ThermocoupleTypes.h"

#include <QStringList>

#include <algorithm>

namespace {

constexpr std::size_t kCrcSize = 2;
// Address, function, first register and count: what a 10 answer repeats.
constexpr std::size_t kWriteRegistersHeader = 6;

std::uint16_t Word(const ByteArray& bytes, std::size_t at) {
    // Big-endian: the byte at `at` is the high byte.
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

QString Described(const WrittenRegister& written) {
    using namespace RegisterMap;
    // Offsets are the word read as signed tenths. Example: 0xFFF1 gives -15.
    const auto tenths = static_cast<std::int16_t>(written.value);
    const auto number = [&](std::optional<QString> text) {
        // A code with no known rate or letter is shown as its raw number.
        return text.value_or(QString::number(written.value));
    };
    switch (written.address) {
    case kStationAddress:
        return QStringLiteral("站地址 %1").arg(written.value);
    case kBaudCode: {
        const auto rate = ModuleBaud::RateOfCode(written.value);
        return QStringLiteral("波特率 ") +
               number(rate ? std::optional(QString::number(*rate)) : std::nullopt);
    }
    case kChannel1Offset:
    case kChannel2Offset:
        return QStringLiteral("通道%1偏移 %2")
            .arg(written.address - kChannel1Offset + 1)
            .arg(DecimalText(tenths));
    case kChannel1Type:
    case kChannel2Type:
        return QStringLiteral("通道%1类型 %2")
            .arg(written.address - kChannel1Type + 1)
            .arg(number(ThermocoupleType::LetterOfCode(written.value)));
    default:
        return QStringLiteral("寄存器 %1 = %2")
            .arg(written.address, 4, 16, QLatin1Char('0'))
            .arg(written.value);
    }
}

} // namespace

std::vector<WrittenRegister> WrittenRegisters(const ByteArray& request) {
    if (request.size() < 2)
        return {};
    // A 06 frame is address, function, register and value (6 bytes) plus the CRC: 8 bytes.
    if (request[1] == ModbusFunction::kWriteRegister && request.size() == 6 + kCrcSize)
        return {{Word(request, 2), Word(request, 4)}};
    if (request[1] != ModbusFunction::kWriteRegisters || request.size() < 7 + kCrcSize)
        return {};
    const std::uint16_t first = Word(request, 2);
    const std::uint16_t count = Word(request, 4);
    // Example: a count of 2 needs a byte-count byte of 4 and a frame of 7 + 4 + 2 = 13 bytes.
    if (request[6] != 2 * count || request.size() != 7U + 2 * count + kCrcSize)
        return {};
    std::vector<WrittenRegister> registers;
    for (std::uint16_t i = 0; i < count; ++i)
        registers.push_back({static_cast<std::uint16_t>(first + i), Word(request, 7 + 2 * i)});
    return registers;
}

bool ConfirmsWrite(const ByteArray& request, const ByteArray& reply) {
    if (WrittenRegisters(request).empty())
        return false;
    // Indexing is within bounds here, because a non-empty parse needs at least 8 bytes.
    if (request[1] == ModbusFunction::kWriteRegister)
        return reply == request;
    // A 10 answer is 8 bytes. Only its first six are compared; its CRC is not.
    return reply.size() == kWriteRegistersHeader + kCrcSize &&
           std::equal(request.begin(), request.begin() + kWriteRegistersHeader, reply.begin());
}

std::optional<int> WrittenBaudCode(const ByteArray& request) {
    for (const WrittenRegister& written : WrittenRegisters(request))
        if (written.address == RegisterMap::kBaudCode)
            return written.value;
    return std::nullopt;
}

QString DescribeWrite(const ByteArray& request) {
    QStringList parts;
    for (const WrittenRegister& written : WrittenRegisters(request))
        parts << Described(written);
    return parts.join(QStringLiteral(", "));
}

const ReadRequest* ReadBackOf(const ModbusRequest& request) {
    const std::vector<WrittenRegister> set = WrittenRegisters(request.Frame());
    if (set.empty())
        return nullptr;
    const ReadRequest* best = nullptr;
    for (const ReadRequest& read : ReadRequests()) {
        const auto covers = [&read](const WrittenRegister& r) {
            return r.address >= read.firstRegister &&
                   r.address < read.firstRegister + read.registerCount;
        };
        if (std::all_of(set.begin(), set.end(), covers) &&
            (!best || read.registerCount < best->registerCount))
            best = &read;
    }
    return best;
}
