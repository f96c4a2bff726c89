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
    return byteCount == 2U * registerCount && reply.size() == kHeaderSize + byteCount + kCrcSize;
}

// The codec's two's-complement reading; exact, as every 16-bit value fits a float.
int Signed(std::uint8_t high, std::uint8_t low) {
    float value = 0;
    byte_to_Integer(value, high, low);
    return static_cast<int>(value);
}

int Decode(Decoding decoding, std::uint8_t high, std::uint8_t low) {
    switch (decoding) {
    case Decoding::Temperature:
    case Decoding::Offset:
        return Signed(high, low);
    case Decoding::Unsigned:
    case Decoding::TypeWord:
        return high * 256 + low;
    case Decoding::BaudLow:
    case Decoding::TypeLow:
        return low;
    }
    return 0;
}

} // namespace

std::vector<FieldUpdate> DecodeReply(RequestCode pendingCmd, const ByteArray& arrRecv) {
    const ReadRequest* request = FindReadRequest(pendingCmd);
    if (request == nullptr || !AnswersRead(arrRecv, request->registerCount))
        return {};
    std::vector<FieldUpdate> updates;
    for (std::size_t i = 0; i < request->fills.size(); ++i) {
        const std::size_t high = kHeaderSize + 2 * i;
        const FieldSlot& slot = request->fills[i];
        updates.push_back({slot.field, Decode(slot.decoding, arrRecv[high], arrRecv[high + 1])});
    }
    return updates;
}
