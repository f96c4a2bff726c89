#pragma once

#include "ByteArray.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// One register a write request puts a value into.
struct WrittenRegister {
    std::uint16_t address;
    std::uint16_t value;

    bool operator==(const WrittenRegister&) const = default;
};

// The registers a complete write frame (06 or 10, CRC included) sets, in
// order; empty for any other frame.
std::vector<WrittenRegister> WrittenRegisters(const ByteArray& request);

// True when `reply` is the module's confirmation of the write `request`: a
// 06 write answered by a copy of itself, a 10 write by its address, function,
// first register and count. An exception reply confirms nothing.
bool ConfirmsWrite(const ByteArray& request, const ByteArray& reply);

struct ReadRequest;
struct ModbusRequest;
// The smallest read that reads back every register the write `request` sets;
// nullptr when none does.
const ReadRequest* ReadBackOf(const ModbusRequest& request);

// The baud code a write request puts into the baud register, if it does.
std::optional<int> WrittenBaudCode(const ByteArray& request);

// What a write request sets, in the technician's words: "通道1偏移 1.5",
// "通道1类型 K, 通道2类型 N", "波特率 19200"; empty for a frame that writes nothing.
QString DescribeWrite(const ByteArray& request);
