#pragma once

#include "FrameCodec.h" // ModbusFunction
#include "ModbusRequest.h"

#include <QString>
#include <cstdint>
#include <vector>

// The module's registers as the tool reads and writes them. Every 16-bit
// value goes on the wire high byte first.
namespace RegisterMap {

constexpr std::uint16_t kStationAddress = 0x0001;
constexpr std::uint16_t kBaudCode = 0x0003;
constexpr std::uint16_t kModuleTemperature = 0x0005;
constexpr std::uint16_t kChannel1Temperature = 0x0028;
constexpr std::uint16_t kChannel2Temperature = 0x0029;
constexpr std::uint16_t kChannel1Offset = 0x01F4;
constexpr std::uint16_t kChannel2Offset = 0x01F5;
constexpr std::uint16_t kChannel1Type = 0x0258;
constexpr std::uint16_t kChannel2Type = 0x0259;

// The module's temperature error value (open sensor), in tenths of a degree.
constexpr std::int16_t kTemperatureError = -2048;

} // namespace RegisterMap

// The code in an exception reply (function code with bit 7 set).
namespace ModbusException {
constexpr std::uint8_t kIllegalFunction = 0x01;
constexpr std::uint8_t kIllegalAddress = 0x02;
constexpr std::uint8_t kIllegalValue = 0x03;
constexpr std::uint8_t kDeviceFailure = 0x04;
} // namespace ModbusException

// What the request cycle awaits an answer to (PendingCmd); a reply is
// decoded by the code. The values are the codes the module's tools have
// always used.
enum class RequestCode : std::int32_t {
    AutoDetect = -1, // a search owns the port and the reply timer
    Write = 0,
    ReadCh1 = 2,
    ReadCh2 = 3,
    ReadBothTemps = 6,
    ReadModuleTemp = 8,
    ReadStation = 9,
    ReadBaud = 10,
    ReadTypeCh1 = 20,
    ReadTypeCh2 = 21,
    ReadBothTypes = 28,
    ReadOffsetCh1 = 31,
    ReadOffsetCh2 = 32,
    ReadBothOffsets = 35,
};

// The module's values a reply can carry, by meaning; the window maps each to
// its control.
enum class Field {
    Ch1Temperature,
    Ch2Temperature,
    ModuleTemperature,
    Ch1Offset,
    Ch2Offset,
    StationAddress,
    ModuleBaud,
    Ch1Type,
    Ch2Type,
};

// How one register of a read reply becomes a field's content.
enum class Decoding {
    Temperature, // signed tenths, the error value shows as "错误"
    Offset,      // signed tenths, no error value
    Unsigned,    // plain decimal
    BaudLow,     // baud list position from the low byte alone
    TypeWord,    // type list position from the whole word
    TypeLow,     // type list position from the low byte alone
};

// One register of a read: the field it fills and how.
struct FieldSlot {
    Field field;
    Decoding decoding;

    bool operator==(const FieldSlot&) const = default;
};

// One read the window can ask for: its request code, the registers it reads
// and what each fills, the fields it blanks before sending and the request
// that goes out.
struct ReadRequest {
    RequestCode code;
    std::uint16_t firstRegister;
    std::uint16_t registerCount;
    std::vector<FieldSlot> fills; // one per register, in register order
    // The text fields it fills; lists keep their selection until the reply.
    std::vector<Field> blanks;
    ModbusRequest request; // e.g. 00 03 00 28 00 01
};

// Every read of the tool.
const std::vector<ReadRequest>& ReadRequests();
// The read request of a code, or nullptr (writes, -1, unknown codes).
const ReadRequest* FindReadRequest(RequestCode code);
// The read that goes out as `request`, or nullptr.
const ReadRequest* FindReadRequest(const ModbusRequest& request);

// The text a read writes into a field it blanks: "" for the module
// temperature, " " otherwise.
QString BlankText(Field field);

// The search's probe: registers 0000..0004. Their meaning is not
// documented; a record keeps them as the module sent them.
ModbusRequest ProbeRequest();

// Write requests. Values are already-encoded register words.
ModbusRequest WriteStationRequest(std::uint16_t address);            // 00 06 00 01 HH LL
ModbusRequest WriteBaudRequest(int baudPosition);                    // 00 06 00 03 00 BB
ModbusRequest WriteOffsetRequest(int channel, std::uint16_t tenths); // 00 06 01 F4|F5 HH LL
ModbusRequest WriteBothOffsetsRequest(std::uint16_t ch1, std::uint16_t ch2);
ModbusRequest WriteTypeRequest(int channel, int typePosition); // 00 06 02 58|59 00 TT
// 00 10 02 58 00 02 04 00 T1 00 T2: two registers, four data bytes.
ModbusRequest WriteBothTypesRequest(int typeCh1, int typeCh2);
