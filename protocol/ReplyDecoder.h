#pragma once

#include "ByteArray.h"
#include "ModuleFields.h"
#include "RegisterMap.h"

#include <cstdint>
#include <vector>

// Decodes the answer to the read `pendingCmd`, a whole frame whose CRC
// checks: function 03 and a byte count of exactly two per register asked
// for. Anything else (writes, exceptions, echoes, the answer to another
// read) gives no update. One update per register, as numbers: tenths,
// codes (whether a list holds a code is the list's business) or a number.
std::vector<FieldUpdate> DecodeReply(RequestCode pendingCmd, const ByteArray& arrRecv);

// The register words of a read answer carrying exactly `registerCount`
// registers, as the module sent them; empty for anything else.
std::vector<std::uint16_t> ReplyWords(const ByteArray& reply, std::uint16_t registerCount);
