/*
 * Splits the bytes a simulated slave receives into Modbus RTU frames. Requests of known length end
 * at their last byte, and anything else ends at the silence deadline. Feed appends bytes and
 * closes known-length frames at once. Idle, called after the line has been quiet, closes whatever
 * is left, and the caller uses IdleDeadlineUs to know when Idle has work to do. Both return Heard
 * records stamped with the time of the frame's first byte.
 */
#include "RtuFrameParser.h"

#include "FrameCodec.h"
#include "RegisterMap.h"

#include <algorithm>

namespace {
constexpr std::size_t kMaxFrame = 256; // Modbus RTU's largest frame
}

RtuFrameParser::RtuFrameParser(int lineRate) {
    SetLineRate(lineRate);
}

// Example at 9600 baud: 3.5 * 11 * 1e6 / 9600 ≈ 4010 us. std::max keeps a rate of 0 from dividing
// by zero.
void RtuFrameParser::SetLineRate(int rate) {
    if (rate > 19200) {
        silenceUs_ = 1750;
        return;
    }
    // 11 bits per character (start, 8 data, parity or 2nd stop, stop).
    silenceUs_ = static_cast<std::int64_t>(3.5 * 11 * 1'000'000.0 / std::max(rate, 1));
}

void RtuFrameParser::Reset() {
    pending_.clear();
    skipping_ = false;
}

// For function 10, byte 6 holds the data byte count, so the length is 7 header bytes + count + 2
// CRC bytes. Until byte 6 has arrived, the length is unknown.
std::optional<std::size_t> RtuFrameParser::ExpectedLength() const {
    if (pending_.size() < 2)
        return std::nullopt;
    switch (pending_[1]) {
    case ModbusFunction::kReadRegisters:
    case ModbusFunction::kWriteRegister:
        return 8;
    case ModbusFunction::kWriteRegisters:
        if (pending_.size() < 7)
            return std::nullopt;
        return 9 + static_cast<std::size_t>(pending_[6]);
    default:
        return std::nullopt; // ends at silence
    }
}

// pending_ is cleared after the move because a moved-from vector is valid but its contents are
// unspecified.
void RtuFrameParser::Close(Kind kind, std::vector<Heard>& out) {
    out.push_back({kind, std::move(pending_), firstByteUs_});
    pending_.clear();
}

std::vector<RtuFrameParser::Heard> RtuFrameParser::Idle(std::int64_t nowUs) {
    std::vector<Heard> out;
    if (pending_.empty() && !skipping_)
        return out;
    if (nowUs - lastByteUs_ < silenceUs_)
        return out;
    // When silence ends the pending bytes, they are closed as a fragment in three cases: the
    // parser was skipping, a known-length frame was still short, or the size lies outside 4..256.
    // Only a frame of unknown function and plausible size gets its CRC checked here.
    if (skipping_ || ExpectedLength() || pending_.size() < 4 || pending_.size() > kMaxFrame) {
        if (!pending_.empty())
            Close(Kind::Fragment, out);
    } else {
        const bool good = CheckCRC(pending_, static_cast<int>(pending_.size()));
        Close(good ? Kind::Frame : Kind::BadCrc, out);
    }
    // Silence is where a new frame can begin, so it also ends skipping after a bad CRC.
    skipping_ = false;
    return out;
}

std::optional<std::int64_t> RtuFrameParser::IdleDeadlineUs() const {
    if (pending_.empty() && !skipping_)
        return std::nullopt;
    return lastByteUs_ + silenceUs_;
}

std::vector<RtuFrameParser::Heard> RtuFrameParser::Feed(const ByteArray& bytes,
                                                        std::int64_t nowUs) {
    // Idle runs first, so that a gap since the previous call closes the old frame before the new
    // bytes join it.
    std::vector<Heard> out = Idle(nowUs);
    for (const std::uint8_t byte : bytes) {
        if (pending_.empty())
            firstByteUs_ = nowUs;
        lastByteUs_ = nowUs;
        if (skipping_) {
            if (pending_.size() < kMaxFrame) // kept only for the log line
                pending_.push_back(byte);
            continue;
        }
        pending_.push_back(byte);
        const auto length = ExpectedLength();
        if (length && pending_.size() == *length) {
            const bool good = CheckCRC(pending_, static_cast<int>(pending_.size()));
            Close(good ? Kind::Frame : Kind::BadCrc, out);
            // After a bad CRC the parser drops bytes until silence, because it cannot tell where
            // the next frame starts.
            skipping_ = !good;
        } else if (pending_.size() > kMaxFrame) {
            // A frame of unknown function that grows past 256 bytes cannot be valid. Its later
            // bytes are kept up to the cap and closed as a fragment at silence.
            skipping_ = true;
        }
    }
    return out;
}
