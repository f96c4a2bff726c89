/*
 * Turns Modbus request and reply frames into short Chinese text for the line log. RegisterName and
 * RegisterValueText map one register address and its raw word to a label and a reading.
 * DescribeRequest and DescribeReply read a frame's fixed byte positions and call those two for
 * each register the frame carries. A read reply carries only values, so DescribeReply takes the
 * register addresses from its request. Every function checks the frame size before indexing and
 * returns a short or empty text instead of reading past the end.
 */
#include "RegisterText.h"

#include "BaudRates.h"
#include "FrameCodec.h"
#include "ModuleModel.h"
#include "RegisterMap.h"
#include "ThermocoupleTypes.h"

#include <QStringList>

namespace {

using namespace RegisterMap;

// Pads to four upper-case hex digits, so 40 gives "0028".
QString Hex4(std::uint16_t value) {
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

// The sign is handled apart from the magnitude because -5 tenths has a whole part of 0, which
// would lose the minus sign; -5 prints "-0.5" and -253 prints "-25.3".
QString Tenths(int tenths) {
    const int whole = std::abs(tenths) / 10;
    const int frac = std::abs(tenths) % 10;
    return QStringLiteral("%1%2.%3").arg(tenths < 0 ? "-" : "").arg(whole).arg(frac);
}

// Known addresses print as "name(hex)"; unknown ones print as bare hex.
QString Named(std::uint16_t address) {
    const QString name = RegisterName(address);
    return name.isEmpty() ? Hex4(address) : QStringLiteral("%1(%2)").arg(name, Hex4(address));
}

// Pairs each of `count` consecutive registers from `start` with the word at `at + 2*i`. The loop
// also stops when that word's second byte would fall past the frame, so a short frame gives fewer
// pairs rather than reading out of range. For example, start 0x28, at 3 and count 2 read bytes 3-4
// and 5-6.
QString Values(std::uint16_t start, const ByteArray& frame, std::size_t at, int count) {
    QStringList parts;
    for (int i = 0; i < count && at + 2 * i + 1 < frame.size(); ++i) {
        const auto reg = static_cast<std::uint16_t>(start + i);
        const QString name = RegisterName(reg);
        parts << QStringLiteral("%1=%2").arg(name.isEmpty() ? Hex4(reg) : name,
                                             RegisterValueText(reg, WordAt(frame, at + 2 * i)));
    }
    return parts.join(QStringLiteral(", "));
}

// Only these three codes get their own text. Any other code, such as kDeviceFailure, falls to the
// default.
QString ExceptionText(std::uint8_t code) {
    switch (code) {
    case ModbusException::kIllegalFunction:
        return QStringLiteral("不支持的功能码");
    case ModbusException::kIllegalAddress:
        return QStringLiteral("寄存器地址无效");
    case ModbusException::kIllegalValue:
        return QStringLiteral("数值或数量无效");
    default:
        return QStringLiteral("未知");
    }
}

} // namespace

// Returns an empty string for any unlisted address; callers test for that and fall back to hex.
QString RegisterName(std::uint16_t address) {
    switch (address) {
    case ModuleIdentity::kRegModel:
        return QStringLiteral("型号");
    case kStationAddress:
        return QStringLiteral("站地址");
    case ModuleIdentity::kRegFirmware:
        return QStringLiteral("固件版本");
    case kBaudCode:
        return QStringLiteral("波特率");
    case ModuleIdentity::kRegStatus:
        return QStringLiteral("状态");
    case kModuleTemperature:
        return QStringLiteral("模块温度");
    case kChannel1Temperature:
        return QStringLiteral("通道1温度");
    case kChannel2Temperature:
        return QStringLiteral("通道2温度");
    case kChannel1Offset:
        return QStringLiteral("通道1偏移");
    case kChannel2Offset:
        return QStringLiteral("通道2偏移");
    case kChannel1Type:
        return QStringLiteral("通道1类型");
    case kChannel2Type:
        return QStringLiteral("通道2类型");
    default:
        return {};
    }
}

// The word is first reinterpreted as signed 16-bit, because temperatures and offsets are signed
// tenths; 0xFFF8 becomes -8 and is shown as "-0.8℃".
QString RegisterValueText(std::uint16_t address, std::uint16_t value) {
    const auto signedValue = static_cast<std::int16_t>(value);
    switch (address) {
    case kModuleTemperature:
    case kChannel1Temperature:
    case kChannel2Temperature:
        // The error marker is tested before formatting, so that it is not printed as if it were a
        // temperature.
        if (signedValue == kTemperatureError)
            return QStringLiteral("错误(-2048)");
        return Tenths(signedValue) + QStringLiteral("℃");
    case kChannel1Offset:
    case kChannel2Offset:
        return Tenths(signedValue) + QStringLiteral("℃");
    case kChannel1Type:
    case kChannel2Type:
        // A code with no thermocouple letter is shown as its number.
        return ThermocoupleType::LetterOfCode(value).value_or(QString::number(value));
    case kBaudCode: {
        // A known code shows with its rate, as in "5 (9600)"; an unknown code shows alone.
        const auto rate = ModuleBaud::RateOfCode(value);
        return rate ? QStringLiteral("%1 (%2)").arg(value).arg(*rate) : QString::number(value);
    }
    case kStationAddress:
        return QString::number(value);
    default:
        return Hex4(value);
    }
}

// Reads the RTU layout: byte 0 is the station, byte 1 the function, bytes 2-3 the start address
// and bytes 4-5 the count or value. A frame too short for its function breaks out of the switch to
// the incomplete-frame text at the end.
QString DescribeRequest(const ByteArray& frame) {
    if (frame.size() < 4)
        return QStringLiteral("帧太短");
    // Station 0 gets its own label; every other station shows as its number.
    const QString target =
        frame[0] == 0 ? QStringLiteral("地址00") : QStringLiteral("站%1").arg(frame[0]);
    switch (frame[1]) {
    case ModbusFunction::kReadRegisters:
        if (frame.size() < 8)
            break;
        return QStringLiteral("%1 读 %2 起 %3 个寄存器")
            .arg(target, Named(WordAt(frame, 2)))
            .arg(WordAt(frame, 4));
    case ModbusFunction::kWriteRegister:
        if (frame.size() < 8)
            break;
        // For function 06 the written value sits at byte 4, so Values is given a count of 1 at the
        // written address.
        return QStringLiteral("%1 写 %2").arg(target, Values(WordAt(frame, 2), frame, 4, 1));
    case ModbusFunction::kWriteRegisters:
        if (frame.size() < 9)
            break;
        // For function 10 the data starts at byte 7, after the byte count at byte 6. The number of
        // values shown comes from the frame length minus 9 header and CRC bytes, not from the
        // count field, so a 13-byte frame shows (13-9)/2 = 2 values.
        return QStringLiteral("%1 写 %2 起 %3 个寄存器: %4")
            .arg(target, Named(WordAt(frame, 2)))
            .arg(WordAt(frame, 4))
            .arg(Values(WordAt(frame, 2), frame, 7, (static_cast<int>(frame.size()) - 9) / 2));
    default:
        return QStringLiteral("%1 功能码 %2").arg(target, ByteText(frame[1]));
    }
    return QStringLiteral("帧不完整");
}

// Returns empty when either frame is too short or the function is not handled, which leaves the
// log line without a meaning.
QString DescribeReply(const ByteArray& request, const ByteArray& reply) {
    if (reply.size() < 5 || request.size() < 4)
        return {};
    // With the exception bit set, byte 2 holds the exception code.
    if (reply[1] & ModbusFunction::kExceptionBit)
        return QStringLiteral("异常 %1: %2").arg(ByteText(reply[2]), ExceptionText(reply[2]));
    switch (reply[1]) {
    case ModbusFunction::kReadRegisters:
        // In a read reply, byte 2 is the byte count and the values start at byte 3. The addresses
        // count up from the request's start address, so a byte count of 4 gives two values.
        return Values(WordAt(request, 2), reply, 3, reply[2] / 2);
    case ModbusFunction::kWriteRegister:
    case ModbusFunction::kWriteRegisters:
        return QStringLiteral("已写入");
    default:
        return {};
    }
}
