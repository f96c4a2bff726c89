#pragma once

#include "ByteArray.h"

#include <cstdint>
#include <optional>
#include <vector>

// Cuts the bytes a slave hears into request frames. Functions 03 and 06 are
// 8 bytes long and 10 is 7 + byte count + 2, so those frames end as soon as
// their last byte is in; any other function ends at the line's silence of
// 3.5 character times. A bad CRC or a frame broken off by silence is dropped,
// and after a bad CRC the parser hears nothing until the line goes quiet,
// which is the only point where a slave can find the next frame's start.
class RtuFrameParser {
public:
    enum class Kind { Frame, BadCrc, Fragment };
    struct Heard {
        Kind kind;
        ByteArray bytes;
        std::int64_t firstByteUs; // when the frame's first byte was read
    };

    explicit RtuFrameParser(int lineRate = 9600);

    // Silence threshold for the line rate: 3.5 characters of 11 bits, and
    // the fixed 1750 us the Modbus line rules give above 19200 baud.
    void SetLineRate(int rate);
    std::int64_t SilenceUs() const { return silenceUs_; }

    // Bytes read from the line at nowUs (a monotonic clock).
    std::vector<Heard> Feed(const ByteArray& bytes, std::int64_t nowUs);
    // The line has been quiet up to nowUs: ends what silence ends.
    std::vector<Heard> Idle(std::int64_t nowUs);
    // When Idle() next has something to end, if anything is pending.
    std::optional<std::int64_t> IdleDeadlineUs() const;
    void Reset();

private:
    std::optional<std::size_t> ExpectedLength() const;
    void Close(Kind kind, std::vector<Heard>& out);

    std::int64_t silenceUs_ = 0;
    ByteArray pending_;
    std::int64_t firstByteUs_ = 0;
    std::int64_t lastByteUs_ = 0;
    bool skipping_ = false; // after a bad CRC: drop until silence
};
