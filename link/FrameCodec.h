#pragma once

#include "ByteArray.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// Stateless codec for the module's Modbus-RTU-style frames.
// A frame is the command bytes followed by CRC-16/MODBUS, low byte first.

// One byte per Delimiter-separated part of the text (hex, 0..FF). Spaces at
// both ends are trimmed first. Returns nullopt for an empty text, an empty
// part or a part that is not a hex byte.
std::optional<ByteArray> GetByteArrForHexString(const QString& inHexString,
                                                const QString& Delimiter);

// CRC-16/MODBUS over Data[0..Nums-1] (clamped to the array). Nums <= 0 gives FF FF.
void GetCRC(const ByteArray& Data, int Nums, std::uint8_t& crcL, std::uint8_t& crcH);

// True when the last two of the Nums bytes are the CRC of the ones before.
// False for Nums < 3 or Nums beyond the array.
bool CheckCRC(const ByteArray& Data, int Nums);

// "0A FF 00": two upper-case digits per byte, single spaces between.
QString GetHEXString(const ByteArray& bData);

// Two's-complement reading of the 16-bit value a:B (high byte a).
void byte_to_Integer(float& Nums, std::uint8_t a, std::uint8_t B);

// Comma-separated decimal list to 32-bit integers; spaces around a number are
// allowed. Returns nullopt when any part is not a number in range.
std::optional<std::vector<std::int32_t>> initArr_Long(const QString& sArr);

// The byte text rule: exactly two upper-case hex digits.
QString ByteText(std::uint8_t value);

// Command text plus its CRC, ready for the wire; nullopt when the text does
// not parse.
std::optional<ByteArray> CompleteFrame(const QString& commandText);

// The smallest whole frame: address, function, one byte, CRC. An exception
// reply is this long.
constexpr int kMinFrameBytes = 5;

// The function codes of the module's frames.
namespace ModbusFunction {
constexpr std::uint8_t kReadRegisters = 0x03;
constexpr std::uint8_t kWriteRegister = 0x06;
constexpr std::uint8_t kWriteRegisters = 0x10;
// An exception reply carries the request's function with this bit set.
constexpr std::uint8_t kExceptionBit = 0x80;
} // namespace ModbusFunction
