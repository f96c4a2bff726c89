#include "EchoMemory.h"

#include "FrameCodec.h"

namespace {

// The Modbus function whose answer repeats its request byte for byte.
constexpr std::uint8_t kWriteOneRegister = 0x06;

} // namespace

bool LoneCopyMayBeAnswer(const ByteArray& sent, bool portEchoes) {
    return !portEchoes && sent.size() > 1 && sent[1] == kWriteOneRegister;
}

BurstReading EchoMemory::Read(const ByteArray& burst, const ByteArray& sent) {
    ByteArray rest = WithoutEcho(burst, sent);
    if (rest.size() != burst.size()) {
        portEchoes_ = true;
        return {std::move(rest), false};
    }
    const bool copy = !sent.empty() && burst == sent;
    return {burst, copy && !LoneCopyMayBeAnswer(sent, portEchoes_)};
}
