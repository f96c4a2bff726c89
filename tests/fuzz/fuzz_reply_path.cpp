// Drives the one answer rule with random bursts after each kind of request
// the tool sends, both while more may come and once the silence has ended
// the burst. Whatever it takes as the module's answer has a good CRC and
// answers the request in hand (address, function, and for a read a byte
// count of exactly twice the registers asked for); a bad CRC keeps no
// bytes. The length rule it ends a reply early by sees the same bursts.
#include "AnswerRule.h"
#include "EchoMemory.h"
#include "FrameCodec.h"
#include "ModbusRequest.h"
#include "ReplyLength.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

namespace {

const std::array<ModbusRequest, 5> kRequests{
    ModbusRequest::Read(0x0028, 1), // channel 1
    ModbusRequest::Read(0x0028, 2), // both channels
    ModbusRequest::Read(0x0000, 5), // the search's probe
    ModbusRequest::WriteOne(0x0001, 7), ModbusRequest::WriteMany(0x0020, {3, 4}),
};

void Require(bool holds) {
    if (!holds)
        std::abort();
}

void CheckJudgement(const ModbusRequest& request, const ByteArray& burst, bool final) {
    EchoMemory echo;
    const Judgement judged = JudgeAnswer(request, request.Frame(), burst, echo, final);
    if (judged.state != Judgement::State::Ended)
        return;
    const ByteArray& answer = judged.answer;
    switch (judged.outcome.kind) {
    case LinkOutcome::Kind::Normal:
    case LinkOutcome::Kind::SensorBreak:
        Require(answer.size() >= 5 && CheckCRC(answer, static_cast<int>(answer.size())));
        Require(answer[0] == request.address && answer[1] == request.function);
        if (!request.IsWrite())
            Require(answer[2] == 2 * request.count && answer.size() == 5u + 2u * request.count);
        break;
    case LinkOutcome::Kind::Refused:
        Require(answer.size() == 5 && CheckCRC(answer, 5) &&
                answer[1] == (request.function | 0x80));
        break;
    case LinkOutcome::Kind::BadCrc:
        Require(answer.empty());
        break;
    case LinkOutcome::Kind::NoAnswer:
    case LinkOutcome::Kind::OnlyEcho:
    case LinkOutcome::Kind::Mismatch:
    case LinkOutcome::Kind::PortLost:
        break;
    }
}

// Whatever the length rule takes as a whole answer is the start of the
// burst, as long as its header says, with a good CRC; a burst that is
// exactly such a frame is always taken.
void CheckLengthRule(const ByteArray& burst) {
    for (const std::uint8_t function : {0x03, 0x06, 0x10}) {
        const ReplyLength length = AnswerLength(burst, function);
        const auto whole = WholeAnswer(burst, function);
        const bool known = length.state == ReplyLength::State::Known;
        if (whole && (!known || whole->size() != static_cast<std::size_t>(length.bytes) ||
                      !std::equal(whole->begin(), whole->end(), burst.begin()) ||
                      !CheckCRC(*whole, length.bytes)))
            std::abort();
        if (!whole && known && burst.size() == static_cast<std::size_t>(length.bytes) &&
            CheckCRC(burst, length.bytes))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const ModbusRequest& request = kRequests[data[0] % kRequests.size()];
    const ByteArray burst(data + 1, data + size);
    CheckJudgement(request, burst, false);
    CheckJudgement(request, burst, true);
    CheckLengthRule(burst);
    return 0;
}
