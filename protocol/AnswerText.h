#pragma once

#include "AnswerRule.h"
#include "LinkOutcome.h"

#include <QString>
#include <cstdint>

// The answer rule's findings in the technician's words, the same in the
// monitor, in auto-find's lines and in qx57ctl's trace.

// What was wrong with bytes that held no answer: "CRC 错误 (收到 12 字节)",
// "地址不符, 收到站号 1 的帧 (收到 7 字节)".
QString FaultText(const LinkOutcome& outcome);

// One run of the bytes heard after a request: its hexadecimal text, and for
// what is not the answer why it was skipped:
// "01 03 02 01 02 F8 45 (不是应答: 站号 1 的帧)".
QString HeardText(const HeardPiece& piece, std::uint8_t askedAddress);
