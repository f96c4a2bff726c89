#pragma once

#include <cstdint>
#include <vector>

// Frames, replies and the port object's buffers: zero-based unsigned bytes.
using ByteArray = std::vector<std::uint8_t>;
