/*
 * Judges an answer's length from its function byte and byte count, then cuts out the whole frame
 * once enough bytes have arrived and its CRC checks.
 */
#include "ReplyLength.h"

#include "FrameCodec.h"

namespace {

constexpr int kWriteAnswerBytes = 8;
constexpr int kReadOverhead = 5; // address, function, byte count, CRC

} // namespace

ReplyLength AnswerLength(const ByteArray& received, std::uint8_t requestFunction) {
    using State = ReplyLength::State;
    if (received.size() < 2)
        return {};
    const std::uint8_t function = received[1];
    // An exception answer carries the request's function with the exception bit set and has the
    // fixed length kMinFrameBytes.
    if (function == (requestFunction | ModbusFunction::kExceptionBit))
        return {State::Known, kMinFrameBytes};
    if (function != requestFunction)
        return {State::Foreign, 0};
    switch (function) {
    case ModbusFunction::kReadRegisters:
        if (received.size() < 3)
            return {};
        // The byte count is the third byte; for example, a count of 4 gives 5 + 4 = 9 bytes.
        return {State::Known, kReadOverhead + received[2]};
    case ModbusFunction::kWriteRegister:
    case ModbusFunction::kWriteRegisters:
        return {State::Known, kWriteAnswerBytes};
    default:
        return {State::Foreign, 0};
    }
}

std::optional<ByteArray> WholeAnswer(const ByteArray& received, std::uint8_t requestFunction) {
    const ReplyLength length = AnswerLength(received, requestFunction);
    if (length.state != ReplyLength::State::Known ||
        received.size() < static_cast<std::size_t>(length.bytes))
        return std::nullopt;
    // Only the first length.bytes are taken and checked; any bytes after the frame are left out.
    ByteArray frame(received.begin(), received.begin() + length.bytes);
    if (!CheckCRC(frame, length.bytes))
        return std::nullopt;
    return frame;
}
