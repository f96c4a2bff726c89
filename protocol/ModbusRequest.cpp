/*
 * Builds requests through three factories and lays them out as bytes. Command writes address,
 * function, first register and payload, every word high byte first. Frame appends the CRC, and
 * CommandText shows the command bytes in hex.
 */
#include "ModbusRequest.h"

#include <utility>

namespace {

// High byte first: 0x01F4 goes out as 01 then F4.
void PutWord(ByteArray& bytes, std::uint16_t word) {
    bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
}

} // namespace

ModbusRequest ModbusRequest::Read(std::uint16_t firstRegister, std::uint16_t count,
                                  std::uint8_t address) {
    return {address, ModbusFunction::kReadRegisters, firstRegister, count, {}};
}

ModbusRequest ModbusRequest::WriteOne(std::uint16_t reg, std::uint16_t value,
                                      std::uint8_t address) {
    return {address, ModbusFunction::kWriteRegister, reg, 1, {value}};
}

ModbusRequest ModbusRequest::WriteMany(std::uint16_t firstRegister,
                                       std::vector<std::uint16_t> values, std::uint8_t address) {
    const auto count = static_cast<std::uint16_t>(values.size());
    return {address, ModbusFunction::kWriteRegisters, firstRegister, count, std::move(values)};
}

ByteArray ModbusRequest::Command() const {
    ByteArray bytes{address, function};
    PutWord(bytes, firstRegister);
    switch (function) {
    case ModbusFunction::kWriteRegister:
        // A 06 write carries its one value; with an empty values list it sends 0 rather than
        // reading past the end.
        PutWord(bytes, values.empty() ? 0 : values.front());
        break;
    case ModbusFunction::kWriteRegisters:
        // Quantity, byte count, then the words.
        PutWord(bytes, count);
        // Two bytes per word, cast to eight bits: two values give 04.
        bytes.push_back(static_cast<std::uint8_t>(2 * values.size()));
        for (const std::uint16_t value : values)
            PutWord(bytes, value);
        break;
    // Reads (03) and any other function send the register count: Read(0x0028, 1) gives 00 03 00 28
    // 00 01.
    default:
        PutWord(bytes, count);
        break;
    }
    return bytes;
}

ByteArray ModbusRequest::Frame() const {
    ByteArray frame = Command();
    // n is the command length before the two CRC slots are added, so GetCRC covers the command
    // alone and fills the last two bytes.
    const int n = static_cast<int>(frame.size());
    frame.resize(frame.size() + 2);
    GetCRC(frame, n, frame[static_cast<std::size_t>(n)], frame[static_cast<std::size_t>(n) + 1]);
    return frame;
}

QString ModbusRequest::CommandText() const {
    return GetHEXString(Command());
}
