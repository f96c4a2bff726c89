#pragma once

#include "ByteArray.h"
#include "FrameCodec.h" // ModbusFunction

#include <QString>
#include <cstdint>
#include <vector>

// One request to a module as data: its station address, function, first
// register and either the number of registers to read or the values to
// write. The bytes are made from it once, where it goes on the wire; the
// command text only where a person sees it.
struct ModbusRequest {
    std::uint8_t address = 0;
    std::uint8_t function = ModbusFunction::kReadRegisters;
    std::uint16_t firstRegister = 0;
    // Registers read (03) or written (10); 1 for a 06 write.
    std::uint16_t count = 0;
    std::vector<std::uint16_t> values; // 06: one, 10: `count`

    static ModbusRequest Read(std::uint16_t firstRegister, std::uint16_t count,
                              std::uint8_t address = 0);
    static ModbusRequest WriteOne(std::uint16_t reg, std::uint16_t value, std::uint8_t address = 0);
    static ModbusRequest WriteMany(std::uint16_t firstRegister, std::vector<std::uint16_t> values,
                                   std::uint8_t address = 0);

    bool IsWrite() const { return function != ModbusFunction::kReadRegisters; }
    // The bytes without the CRC, and the frame with it.
    ByteArray Command() const;
    ByteArray Frame() const;
    // "00 03 00 28 00 01": the command bytes as the monitor and the window's
    // handlers show them.
    QString CommandText() const;

    bool operator==(const ModbusRequest&) const = default;
};
