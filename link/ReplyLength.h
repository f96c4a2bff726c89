#pragma once

#include "ByteArray.h"

#include <cstdint>
#include <optional>

// How long the answer to a request is, judged from its first bytes: a read
// (03) answers with address, function, byte count, that many bytes and the
// CRC; a write (06 or 10) with eight bytes; an exception (function | 80)
// with five. A master that knows the length need not wait for the line to
// fall silent.
struct ReplyLength {
    enum class State {
        NeedMore, // too few bytes to tell the length yet
        Known,    // `bytes` long; received may still be shorter
        Foreign,  // no answer to this function starts like this
    };
    State state = State::NeedMore;
    int bytes = 0;

    bool operator==(const ReplyLength&) const = default;
};

ReplyLength AnswerLength(const ByteArray& received, std::uint8_t requestFunction);

// The whole frame at the start of `received` when its length is known, all
// of it has arrived and its CRC checks; otherwise nullopt.
std::optional<ByteArray> WholeAnswer(const ByteArray& received, std::uint8_t requestFunction);
