#pragma once

#include "ByteArray.h"
#include "EchoMemory.h"
#include "LinkStatus.h"
#include "ModbusRequest.h"

// The one rule by which bytes heard after a request answer it, for every
// front end: an echoing adapter's copy of the request, the answer's length
// from its function code and byte count, the CRC, the address, the
// function, the exception bit, and for a write the module's confirmation.
struct Judgement {
    enum class State {
        NeedMore, // no whole answer yet; more bytes or the silence may tell
        CopyOnly, // only the adapter's copy so far; the answer may follow
        Ended,    // the request has its outcome
    };
    State state = State::NeedMore;
    LinkOutcome outcome;
    // Ended: the module's frame, the adapter's copy left out, CRC included;
    // empty for a bad CRC.
    ByteArray answer;
    // A bad CRC because the answer begun has not all come: a finishing
    // that need not end at the first silence waits for the rest.
    bool unfinished = false;
};

// `sent` is request.Frame(). `final`: the burst is over (a silence ended it
// and the window's reply timer fetched it); otherwise more may come, and a
// whole checked answer ends the request at once. Learns in `echo` that the
// port echoes when a copy came ahead of a whole answer. A read answered
// carries its values (outcome.values), SensorBreak for an open sensor.
Judgement JudgeAnswer(const ModbusRequest& request, const ByteArray& sent, const ByteArray& burst,
                      EchoMemory& echo, bool final);
