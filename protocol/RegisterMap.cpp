/*
 * Defines the tool's fixed reads and its write requests. Read builds each ReadRequest from a code,
 * a first register and one FieldSlot per register, and derives from them the register count, the
 * fields to blank and the Modbus read that goes out. ReadRequests keeps them in one static list,
 * which both FindReadRequest overloads search. The write helpers turn encoded words or list
 * positions into 06 or 10 requests. Every request built here keeps the default station address 0.
 */
#include "RegisterMap.h"

#include "FrameCodec.h"

#include <QtGlobal>
#include <initializer_list>
#include <utility>

namespace {

// Baud and type fields fill lists, which keep their selection until the reply, so Read leaves them
// out of blanks.
bool FillsList(Decoding decoding) {
    return decoding == Decoding::BaudLow || decoding == Decoding::TypeWord ||
           decoding == Decoding::TypeLow;
}

// A read of consecutive registers from firstRegister, one per slot.
ReadRequest Read(RequestCode code, std::uint16_t firstRegister, std::vector<FieldSlot> fills) {
    // One register per slot: the both-temperatures read has two slots and goes out as 00 03 00 28
    // 00 02.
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
            ModbusRequest::Read(firstRegister, registerCount)};
}

std::uint16_t PerChannel(int channel, std::uint16_t ch1Register, std::uint16_t ch2Register) {
    // The assert checks only in debug builds; otherwise any channel but 2 picks channel 1's
    // register.
    Q_ASSERT(channel == 1 || channel == 2);
    return channel == 2 ? ch2Register : ch1Register;
}

// A list position goes out as its low eight bits: nothing selected (-1) is FF.
std::uint16_t PositionWord(int position) {
    // Position 11 goes out as 00 0B.
    return static_cast<std::uint8_t>(position);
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
    // The list is built on the first call and lives until the program exits, so the pointers that
    // FindReadRequest returns stay valid.
    return requests;
}

// Write and AutoDetect have no entry and get nullptr.
const ReadRequest* FindReadRequest(RequestCode code) {
    for (const ReadRequest& request : ReadRequests())
        if (request.code == code)
            return &request;
    return nullptr;
}

// The whole request is compared, address included, so a read sent to any station but 0 matches
// none.
const ReadRequest* FindReadRequest(const ModbusRequest& request) {
    for (const ReadRequest& read : ReadRequests())
        if (read.request == request)
            return &read;
    return nullptr;
}

// The module temperature blanks to an empty string; every other field blanks to one space.
QString BlankText(Field field) {
    return field == Field::ModuleTemperature ? QString() : QStringLiteral(" ");
}

ModbusRequest WriteStationRequest(std::uint16_t address) {
    return ModbusRequest::WriteOne(RegisterMap::kStationAddress, address);
}

// Position 5 goes out as 00 06 00 03 00 05.
ModbusRequest WriteBaudRequest(int baudPosition) {
    return ModbusRequest::WriteOne(RegisterMap::kBaudCode, PositionWord(baudPosition));
}

// The word is already two's complement: -1.5 degrees is -15 tenths, or 0xFFF1, which gives 00 06
// 01 F4 FF F1 on channel 1.
ModbusRequest WriteOffsetRequest(int channel, std::uint16_t tenths) {
    return ModbusRequest::WriteOne(
        PerChannel(channel, RegisterMap::kChannel1Offset, RegisterMap::kChannel2Offset), tenths);
}

// One 10 write covers 0x01F4 and 0x01F5 with count 2.
ModbusRequest WriteBothOffsetsRequest(std::uint16_t ch1, std::uint16_t ch2) {
    return ModbusRequest::WriteMany(RegisterMap::kChannel1Offset, {ch1, ch2});
}

ModbusRequest WriteTypeRequest(int channel, int typePosition) {
    return ModbusRequest::WriteOne(
        PerChannel(channel, RegisterMap::kChannel1Type, RegisterMap::kChannel2Type),
        PositionWord(typePosition));
}

// Both positions are cut to their low byte, as in the single-type write.
ModbusRequest WriteBothTypesRequest(int typeCh1, int typeCh2) {
    return ModbusRequest::WriteMany(RegisterMap::kChannel1Type,
                                    {PositionWord(typeCh1), PositionWord(typeCh2)});
}

// Goes out as 00 03 00 00 00 05.
ModbusRequest ProbeRequest() {
    return ModbusRequest::Read(0x0000, 5);
}
