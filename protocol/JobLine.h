#pragma once

#include "ByteArray.h"
#include "LinkOutcome.h"
#include "ModbusRequest.h"

#include <functional>

// Where a module answers after it may have taken a new baud rate: at it,
// still at the old one, at neither, or the port could not be opened again.
enum class RateFollow { AtNewRate, StillAtOldRate, Silent, PortFailed };

// What a job on the module (commissioning, calibration, a scan) needs of
// the line, whichever front end drives it: one request at a time, answered
// later from the event loop, and the module followed to a rate it may have
// taken. The window gives it through its one queue, qx57ctl through the
// line engine.
class JobLine {
public:
    virtual ~JobLine() = default;

    // `done` gets the request's outcome and the answer frame (empty without
    // one), once: from the event loop, or at once when nothing could go out.
    using Answered = std::function<void(const LinkOutcome& outcome, const ByteArray& answer)>;
    virtual void Ask(const ModbusRequest& request, Answered done) = 0;

    // Follows the module to `newRate` it was asked to take; `done` gets
    // where it answers now, once, from the event loop.
    virtual void FollowRate(int newRate, std::function<void(RateFollow)> done) = 0;
    // The rate the line is open at now.
    virtual int LineRate() const = 0;
};
