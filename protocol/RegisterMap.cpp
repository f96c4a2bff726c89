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
ReadRequest Read(std::int32_t code, std::uint16_t firstRegister, std::vector<FieldSlot> fills) {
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
    using namespace RequestCode;
    using D = Decoding;
    using F = Field;
    // A single type read takes the whole word, so a set high byte leaves its
    // list as it was; the pair takes the low bytes alone.
    static const std::vector<ReadRequest> requests{
        Read(ReadCH1, kChannel1Temperature, {{F::CH1, D::Temperature}}),
        Read(ReadCH2, kChannel2Temperature, {{F::CH2, D::Temperature}}),
        Read(ReadBothTemps, kChannel1Temperature,
             {{F::CH1, D::Temperature}, {F::CH2, D::Temperature}}),
        Read(ReadModuleTemp, kModuleTemperature, {{F::NtcTemp, D::Temperature}}),
        Read(ReadStation, kStationAddress, {{F::fhGPRSaddr, D::Unsigned}}),
        Read(ReadBaud, kBaudCode, {{F::bt, D::BaudLow}}),
        Read(ReadOffsetCH1, kChannel1Offset, {{F::just1, D::Offset}}),
        Read(ReadOffsetCH2, kChannel2Offset, {{F::just2, D::Offset}}),
        Read(ReadBothOffsets, kChannel1Offset, {{F::just1, D::Offset}, {F::just2, D::Offset}}),
        Read(ReadTypeCH1, kChannel1Type, {{F::Array_type_CH1, D::TypeWord}}),
        Read(ReadTypeCH2, kChannel2Type, {{F::Array_type_CH2, D::TypeWord}}),
        Read(ReadBothTypes, kChannel1Type,
             {{F::Array_type_CH1, D::TypeLow}, {F::Array_type_CH2, D::TypeLow}}),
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
