#pragma once

#include "ByteArray.h"
#include "LinkOutcome.h"
#include "ModbusRequest.h"

#include <cstdint>
#include <vector>

// The one rule by which the bytes heard after a request answer it, for every
// request of every front end (the window, qx57ctl, auto-find's trials).
//
// The answer is the frame that answers the request in hand: from the address
// asked, with its function (or its exception), the byte count a read of that
// many registers gives, for a write exactly what was sent, and a good CRC.
// It is looked for anywhere in what has arrived: USB adapters and RS-485
// drivers do not keep RTU's timing, and put glitch bytes on the line when
// they turn around. What stands before or between is skipped, never dropped
// unseen: the adapter's copy of the request, noise, a duplicate, another
// station's frame.

// What one run of the bytes heard is.
struct HeardPiece {
    enum class Role {
        Answer, // the answer to the request in hand
        Echo,   // the adapter's copy of the request
        Frame,  // a checked frame that does not answer the request
        Noise,  // bytes that make no checked frame
    };
    Role role = Role::Noise;
    ByteArray bytes;

    bool operator==(const HeardPiece&) const = default;
};

struct AnswerSearch {
    enum class State {
        Found,   // the answer is among the bytes
        Pending, // not yet; more bytes or the end of the reply window will tell
    };
    State state = State::Pending;
    // Found: the answer's outcome (values decoded, a write's confirmation,
    // an exception). Pending: what the bytes would say if the reply window
    // ended now (NoAnswer, OnlyEcho, BadAnswer or Unconfirmed).
    LinkOutcome outcome{LinkOutcome::Kind::NoAnswer};
    ByteArray answer;               // Found: CRC included
    std::vector<HeardPiece> pieces; // every byte heard, in order
    // An adapter's copy of the request came ahead of the answer: the port echoes.
    bool echoSeen = false;
};

// The pieces of bytes no request waits for any more (heard after it ended,
// or as the port went): none of them is taken as an answer.
std::vector<HeardPiece> NoneAnswering(std::vector<HeardPiece> pieces);

// Looks for the answer to `request` (sent as `request.Frame()`) in `heard`,
// every byte heard since it went out. `portEchoes`: this port is known to
// hand back what it sends. `quiet`: the line has fallen silent after the
// last byte. A write of one register is answered by a copy of itself, the
// same bytes as an echoing adapter's; a lone copy is the answer only once
// the line is quiet and the port is not known to echo.
AnswerSearch FindAnswer(const ModbusRequest& request, const ByteArray& heard, bool portEchoes,
                        bool quiet);
