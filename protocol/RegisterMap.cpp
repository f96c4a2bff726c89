#include "RegisterMap.h"

#include "FrameCodec.h"

#include <QStringList>
#include <QtGlobal>
#include <initializer_list>
#include <utility>

namespace {

QString HighByte(std::uint16_t word) {
    return ByteText(static_cast<std::uint8_t>(word >> 8));
}
QString LowByte(std::uint16_t word) {
    return ByteText(static_cast<std::uint8_t>(word & 0xFF));
}

// Address 00, then the function, then 16-bit words high byte first.
QString Command(std::uint8_t function, std::initializer_list<std::uint16_t> words) {
    QStringList bytes{ByteText(0x00), ByteText(function)};
    for (const std::uint16_t word : words)
        bytes << HighByte(word) << LowByte(word);
    return bytes.join(u' ');
}

constexpr std::uint8_t kReadRegisters = 0x03;
constexpr std::uint8_t kWriteRegister = 0x06;
constexpr std::uint8_t kWriteRegisters = 0x10;

ReadRequest Read(const char* control, std::int32_t code, std::vector<Field> blanks,
                 std::uint16_t firstRegister, std::uint16_t registerCount) {
    return {QString::fromLatin1(control),
            code,
            std::move(blanks),
            firstRegister,
            registerCount,
            Command(kReadRegisters, {firstRegister, registerCount})};
}

std::uint16_t PerChannel(int channel, std::uint16_t ch1Register, std::uint16_t ch2Register) {
    Q_ASSERT(channel == 1 || channel == 2);
    return channel == 2 ? ch2Register : ch1Register;
}

// A list position goes out as its low eight bits: nothing selected (-1) is FF.
std::uint16_t PositionWord(int position) {
    return static_cast<std::uint8_t>(position);
}

// 0x10 frame: first register, quantity, byte count, then the data words.
QString WriteTwo(std::uint16_t firstRegister, std::uint16_t first, std::uint16_t second) {
    QStringList bytes{Command(kWriteRegisters, {firstRegister, 2}),
                      ByteText(4),
                      HighByte(first),
                      LowByte(first),
                      HighByte(second),
                      LowByte(second)};
    return bytes.join(u' ');
}

} // namespace

const std::vector<ReadRequest>& ReadRequests() {
    using namespace RegisterMap;
    using namespace RequestCode;
    // The type and baud reads blank nothing: their lists keep the old
    // selection until the reply sets a new one.
    static const std::vector<ReadRequest> requests{
        Read("Command8", ReadCH1, {Field::CH1}, kChannel1Temperature, 1),
        Read("Command9", ReadCH2, {Field::CH2}, kChannel2Temperature, 1),
        Read("Command12", ReadBothTemps, {Field::CH1, Field::CH2}, kChannel1Temperature, 2),
        Read("Command25", ReadModuleTemp, {Field::NtcTemp}, kModuleTemperature, 1),
        Read("Command20", ReadStation, {Field::fhGPRSaddr}, kStationAddress, 1),
        Read("Command7", ReadBaud, {}, kBaudCode, 1),
        Read("Command2", ReadOffsetCH1, {Field::just1}, kChannel1Offset, 1),
        Read("Command14", ReadOffsetCH2, {Field::just2}, kChannel2Offset, 1),
        Read("Command22", ReadBothOffsets, {Field::just1, Field::just2}, kChannel1Offset, 2),
        Read("Command27", ReadTypeCH1, {}, kChannel1Type, 1),
        Read("Command40", ReadTypeCH2, {}, kChannel2Type, 1),
        Read("Command11", ReadBothTypes, {}, kChannel1Type, 2),
    };
    return requests;
}

const ReadRequest* FindReadRequest(std::int32_t code) {
    for (const ReadRequest& request : ReadRequests())
        if (request.code == code)
            return &request;
    return nullptr;
}

QString BlankText(Field field) {
    return field == Field::NtcTemp ? QString() : QStringLiteral(" ");
}

QString WriteStationCommand(std::uint16_t address) {
    return Command(kWriteRegister, {RegisterMap::kStationAddress, address});
}

QString WriteBaudCommand(int baudPosition) {
    return Command(kWriteRegister, {RegisterMap::kBaudCode, PositionWord(baudPosition)});
}

QString WriteOffsetCommand(int channel, std::uint16_t tenths) {
    const std::uint16_t reg =
        PerChannel(channel, RegisterMap::kChannel1Offset, RegisterMap::kChannel2Offset);
    return Command(kWriteRegister, {reg, tenths});
}

QString WriteBothOffsetsCommand(std::uint16_t ch1, std::uint16_t ch2) {
    return WriteTwo(RegisterMap::kChannel1Offset, ch1, ch2);
}

QString WriteTypeCommand(int channel, int typePosition) {
    const std::uint16_t reg =
        PerChannel(channel, RegisterMap::kChannel1Type, RegisterMap::kChannel2Type);
    return Command(kWriteRegister, {reg, PositionWord(typePosition)});
}

QString WriteBothTypesCommand(int typeCh1, int typeCh2) {
    return WriteTwo(RegisterMap::kChannel1Type, PositionWord(typeCh1), PositionWord(typeCh2));
}
