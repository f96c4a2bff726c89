#pragma once

#include "ModuleFields.h"

#include <QString>
#include <cstdint>
#include <vector>

// What was wrong with the bytes heard after a request that held no answer to
// it, as far as they tell: the line (termination, bias, another talker) more
// than the wiring.
enum class AnswerFault {
    None,
    // In the order a technician is told them, the module's own frames first.
    Confirmation, // a write confirmed with other values than were sent
    Crc,          // a frame from the module for this request, its CRC wrong
    Length,       // a frame from the module of another length, or cut short
    Address,      // a checked frame from another station
    Function,     // a checked frame answering another function
    Unreadable,   // no frame in them at all
};

// How one request on the line ended.
struct LinkOutcome {
    enum class Kind {
        Normal,      // a checked answer to the request
        NoAnswer,    // nothing within the reply window
        OnlyEcho,    // only the adapter's copy of the request
        BadAnswer,   // bytes within the reply window, but no answer among them
        Unconfirmed, // a write heard back, but not confirmed as sent
        Refused,     // an exception reply
        SensorBreak, // a temperature read as the module's error value
        PortLost,    // the device went away
    };
    // Implicit: a kind alone is a whole outcome.
    LinkOutcome(Kind how = Kind::Normal) : kind(how) {}

    Kind kind;
    int ms = 0;    // from sending to the checked answer
    int bytes = 0; // BadAnswer, Unconfirmed: how many came that were not the adapter's copy
    AnswerFault fault = AnswerFault::None; // BadAnswer, Unconfirmed
    std::uint8_t faultAddress = 0;         // AnswerFault::Address: the station heard
    int exceptionCode = 0;                 // Refused
    std::vector<Field> broken;             // SensorBreak: the temperatures with an open sensor
    QString written;                       // Normal after a confirmed write: "通道1偏移 1.5"
    // Normal or SensorBreak after a read: the values it answered with.
    std::vector<FieldUpdate> values;

    // The module answered the request in hand (its values may hold an open sensor).
    bool Answered() const { return kind == Kind::Normal || kind == Kind::SensorBreak; }

    bool operator==(const LinkOutcome&) const = default;
};
