#pragma once

#include "ByteArray.h"

#include <QString>
#include <cstdint>

// Plain-language meaning of frames for the simulator's line log, so that a
// person can follow the traffic: register names, values in degrees, codes.

QString RegisterName(std::uint16_t address);
// A register value as a person reads it: "25.3℃", "K", "5 (9600)".
QString RegisterValueText(std::uint16_t address, std::uint16_t value);
// What a request asks for: "读 通道1温度(0028) 起 2 个寄存器".
QString DescribeRequest(const ByteArray& frame);
// What an answer says, read against its request.
QString DescribeReply(const ByteArray& request, const ByteArray& reply);
