/*
 * Turns the answer to a pending read into field updates. ReplyWords accepts only a function-03
 * frame whose byte count is two per register asked for and whose length is exactly header, data
 * and two CRC bytes; it then splits the data into big-endian words. The CRC value itself is not
 * checked here. DecodeReply looks up the pending read's request, takes its word list, and decodes
 * word i into the field of fills[i] by that slot's decoding.
 */
#include "ReplyDecoder.h"

#include "FrameCodec.h"

namespace {

constexpr std::size_t kHeaderSize = 3; // address, function, byte count
constexpr std::size_t kCrcSize = 2;

// A read answer carrying exactly the registers asked for.
bool AnswersRead(const ByteArray& reply, std::uint16_t registerCount) {
    if (reply.size() < kHeaderSize + kCrcSize || reply[1] != ModbusFunction::kReadRegisters)
        return false;
    const std::size_t byteCount = reply[2];
    // Both byte count and total length must match. Example: for 2 registers, byte count must be 4
    // and the frame 3 + 4 + 2 = 9 bytes.
    return byteCount == 2U * registerCount && reply.size() == kHeaderSize + byteCount + kCrcSize;
}

// The codec's two's-complement reading; exact, as every 16-bit value fits a float.
int Signed(std::uint8_t high, std::uint8_t low) {
    float value = 0;
    byte_to_Integer(value, high, low);
    return static_cast<int>(value);
}

int Decode(Decoding decoding, std::uint16_t word) {
    const auto high = static_cast<std::uint8_t>(word >> 8);
    const auto low = static_cast<std::uint8_t>(word & 0xFF);
    switch (decoding) {
    case Decoding::Temperature:
    case Decoding::Offset:
        // Signed decodings read the word as two's complement. Example: 0xFFF6 gives -10.
        return Signed(high, low);
    case Decoding::Unsigned:
    case Decoding::TypeWord:
        return word;
    case Decoding::BaudLow:
    case Decoding::TypeLow:
        // Only the low byte counts here. Example: 0x0103 gives 3.
        return low;
    }
    // Reached only for a value outside the named enumerators.
    return 0;
}

} // namespace

std::vector<std::uint16_t> ReplyWords(const ByteArray& reply, std::uint16_t registerCount) {
    if (!AnswersRead(reply, registerCount))
        return {};
    std::vector<std::uint16_t> words;
    // `high` indexes each word's high byte. Example: for 2 registers it takes 3 and 5.
    for (std::size_t high = kHeaderSize; high < kHeaderSize + 2U * registerCount; high += 2)
        words.push_back(static_cast<std::uint16_t>(reply[high] << 8 | reply[high + 1]));
    return words;
}

std::vector<FieldUpdate> DecodeReply(RequestCode pendingCmd, const ByteArray& arrRecv) {
    const ReadRequest* request = FindReadRequest(pendingCmd);
    if (request == nullptr)
        return {};
    const std::vector<std::uint16_t> words = ReplyWords(arrRecv, request->registerCount);
    std::vector<FieldUpdate> updates;
    // Stops at the shorter of the two lists, so a rejected frame (no words) gives no updates.
    for (std::size_t i = 0; i < words.size() && i < request->fills.size(); ++i) {
        const FieldSlot& slot = request->fills[i];
        updates.push_back({slot.field, Decode(slot.decoding, words[i])});
    }
    return updates;
}
