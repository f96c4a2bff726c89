#include "AnswerRule.h"

#include "FrameCodec.h"
#include "RegisterMap.h"
#include "ReplyDecoder.h"
#include "ReplyLength.h"
#include "WrittenValues.h"

#include <algorithm>

namespace {

using Kind = LinkOutcome::Kind;

Judgement Ended(LinkOutcome outcome, ByteArray answer = {}) {
    return {Judgement::State::Ended, std::move(outcome), std::move(answer)};
}

Judgement BadCrc(std::size_t bytes, bool unfinished = false) {
    LinkOutcome outcome(Kind::BadCrc);
    outcome.bytes = static_cast<int>(bytes);
    Judgement judged = Ended(outcome);
    judged.unfinished = unfinished;
    return judged;
}

// What a whole frame with a good CRC says about the request.
Judgement Confirm(const ModbusRequest& request, const ByteArray& sent, const ByteArray& frame) {
    if (frame[0] != request.address)
        return Ended(Kind::Mismatch, frame);
    if (frame[1] == (request.function | ModbusFunction::kExceptionBit)) {
        LinkOutcome refused(Kind::Refused);
        refused.exceptionCode = frame[2];
        return Ended(refused, frame);
    }
    if (frame[1] != request.function)
        return Ended(Kind::Mismatch, frame);
    if (!request.IsWrite()) {
        if (frame[2] != 2 * request.count)
            return Ended(Kind::Mismatch, frame);
        // Only now, answering the read in hand, is it decoded.
        LinkOutcome read;
        if (const ReadRequest* known = FindReadRequest(request))
            read.values = DecodeReply(known->code, frame);
        for (const FieldUpdate& value : read.values)
            if (OpenSensor(value))
                read.broken.push_back(value.field);
        if (!read.broken.empty())
            read.kind = Kind::SensorBreak;
        return Ended(read, frame);
    }
    if (!ConfirmsWrite(sent, frame))
        return Ended(Kind::Mismatch, frame);
    LinkOutcome done;
    done.written = DescribeWrite(sent);
    return Ended(done, frame);
}

bool StartsWith(const ByteArray& bytes, const ByteArray& prefix) {
    return bytes.size() > prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

} // namespace

Judgement JudgeAnswer(const ModbusRequest& request, const ByteArray& sent, const ByteArray& burst,
                      EchoMemory& echo, bool final) {
    const Judgement more{};
    if (burst.empty())
        return more;
    // A lone copy of the request is the adapter's, or the answer to a write
    // of one register, which is a copy of itself: only the silence after it
    // tells, and on a port known to echo it is always the adapter's.
    if (burst == sent) {
        if (!final)
            return more;
        if (!LoneCopyMayBeAnswer(sent, echo.PortEchoes()))
            return {Judgement::State::CopyOnly, {}, {}};
    }
    const bool echoed = StartsWith(burst, sent);
    const ByteArray rest =
        echoed ? ByteArray(burst.begin() + static_cast<std::ptrdiff_t>(sent.size()), burst.end())
               : burst;
    const ReplyLength length = AnswerLength(rest, request.function);
    const auto whole = [&] { return CheckCRC(rest, static_cast<int>(rest.size())); };
    switch (length.state) {
    case ReplyLength::State::NeedMore:
        return final ? BadCrc(burst.size(), true) : more;
    case ReplyLength::State::Foreign:
        // No answer to this function starts so; a whole frame is another's.
        if (!final)
            return more;
        return whole() ? Ended(Kind::Mismatch, rest) : BadCrc(burst.size());
    case ReplyLength::State::Known:
        break;
    }
    const auto bytes = static_cast<std::size_t>(length.bytes);
    if (rest.size() < bytes)
        return final ? BadCrc(burst.size(), true) : more;
    if (final && rest.size() != bytes)
        return BadCrc(burst.size());
    const ByteArray frame(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(bytes));
    if (!CheckCRC(frame, length.bytes))
        return final ? BadCrc(burst.size()) : more;
    if (echoed)
        echo.Learn();
    return Confirm(request, sent, frame);
}
