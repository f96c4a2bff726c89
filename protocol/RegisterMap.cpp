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

using namespace ModbusFunction;

bool FillsList(Decoding decoding) {
    return decoding == Decoding::BaudLow || decoding == Decoding::TypeWord ||
           decoding == Decoding::TypeLow;
}

// A read of consecutive registers from firstRegister, one per slot.
ReadRequest Read(RequestCode code, std::uint16_t firstRegister, std::vector<FieldSlot> fills) {
    const auto registerCount = static_cast<std::uint16_t>(fills.size());
    std::vector<Field> blanks;
    for (const FieldSlot& slot : fills)
        if (!FillsList(slot.decoding))
            blanks.push_back(slot.field);
    return {code,
            firstRegister,
            registerCount,
            std::move(fills),
            std::move(blanks),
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
    using enum RequestCode;
    using D = Decoding;
    using F = Field;
    // A single type read takes the whole word, so a set high byte leaves its
    // list as it was; the pair takes the low bytes alone.
    static const std::vector<ReadRequest> requests{
        Read(ReadCh1, kChannel1Temperature, {{F::Ch1Temperature, D::Temperature}}),
        Read(ReadCh2, kChannel2Temperature, {{F::Ch2Temperature, D::Temperature}}),
        Read(ReadBothTemps, kChannel1Temperature,
             {{F::Ch1Temperature, D::Temperature}, {F::Ch2Temperature, D::Temperature}}),
        Read(ReadModuleTemp, kModuleTemperature, {{F::ModuleTemperature, D::Temperature}}),
        Read(ReadStation, kStationAddress, {{F::StationAddress, D::Unsigned}}),
        Read(ReadBaud, kBaudCode, {{F::ModuleBaud, D::BaudLow}}),
        Read(ReadOffsetCh1, kChannel1Offset, {{F::Ch1Offset, D::Offset}}),
        Read(ReadOffsetCh2, kChannel2Offset, {{F::Ch2Offset, D::Offset}}),
        Read(ReadBothOffsets, kChannel1Offset,
             {{F::Ch1Offset, D::Offset}, {F::Ch2Offset, D::Offset}}),
        Read(ReadTypeCh1, kChannel1Type, {{F::Ch1Type, D::TypeWord}}),
        Read(ReadTypeCh2, kChannel2Type, {{F::Ch2Type, D::TypeWord}}),
        Read(ReadBothTypes, kChannel1Type, {{F::Ch1Type, D::TypeLow}, {F::Ch2Type, D::TypeLow}}),
    };
    return requests;
}

const ReadRequest* FindReadRequest(RequestCode code) {
    for (const ReadRequest& request : ReadRequests())
        if (request.code == code)
            return &request;
    return nullptr;
}

QString BlankText(Field field) {
    return field == Field::ModuleTemperature ? QString() : QStringLiteral(" ");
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
