// Drives the one answer rule with random bytes around a good answer, after
// each kind of request the tool sends, on a port that echoes or not, while
// the line is busy or once it is quiet. Whatever the rule takes as the
// answer has a good CRC and answers the request in hand; every byte heard
// stands in exactly one piece, in order; and the good answer planted in the
// noise is found, unless a checked frame of the noise runs into it.
#include "AnswerRule.h"
#include "FrameCodec.h"
#include "ModbusRequest.h"
#include "WrittenValues.h"

#include <array>
#include <cstdint>
#include <cstdlib>

namespace {

struct Case {
    ModbusRequest request;
    ByteArray answer; // a good answer to it
};

ByteArray Framed(ByteArray command) {
    const int n = static_cast<int>(command.size());
    command.resize(command.size() + 2);
    GetCRC(command, n, command[static_cast<std::size_t>(n)],
           command[static_cast<std::size_t>(n) + 1]);
    return command;
}

const std::array<Case, 6> kCases{
    Case{ModbusRequest::Read(0x0028, 1), Framed({0x00, 0x03, 0x02, 0x01, 0x02})},
    Case{ModbusRequest::Read(0x0028, 2), Framed({0x00, 0x03, 0x04, 0x01, 0x02, 0xF8, 0x00})},
    Case{ModbusRequest::Read(0x0000, 5),
         Framed({0x00, 0x03, 0x0A, 0, 0x57, 0, 1, 1, 2, 0, 5, 0, 0})},
    Case{ModbusRequest::WriteOne(0x0001, 7), ModbusRequest::WriteOne(0x0001, 7).Frame()},
    Case{ModbusRequest::WriteMany(0x0258, {3, 4}), Framed({0x00, 0x10, 0x02, 0x58, 0x00, 0x02})},
    Case{ModbusRequest::Read(0x0028, 1), Framed({0x00, 0x83, 0x02})},
};

void Require(bool holds) {
    if (!holds)
        std::abort();
}

void CheckAnswer(const ModbusRequest& request, const AnswerSearch& search) {
    const ByteArray& answer = search.answer;
    Require(answer.size() >= kMinFrameBytes && CheckCRC(answer, static_cast<int>(answer.size())));
    Require(answer[0] == request.address);
    if (search.outcome.kind == LinkOutcome::Kind::Refused) {
        Require(answer.size() == 5 && answer[1] == (request.function | 0x80));
        return;
    }
    Require(search.outcome.Answered());
    Require(answer[1] == request.function);
    if (request.IsWrite())
        Require(ConfirmsWrite(request.Frame(), answer));
    else
        Require(answer[2] == 2 * request.count && answer.size() == 5u + 2u * request.count);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    const Case& c = kCases[data[0] % kCases.size()];
    const bool echoes = (data[1] & 1) != 0;
    const bool quiet = (data[1] & 2) != 0;
    const bool plant = (data[1] & 4) != 0;
    const ByteArray noise(data + 3, data + size);
    const std::size_t at = noise.empty() ? 0 : data[2] % (noise.size() + 1);
    ByteArray heard(noise.begin(), noise.begin() + static_cast<std::ptrdiff_t>(at));
    if (plant)
        heard.insert(heard.end(), c.answer.begin(), c.answer.end());
    heard.insert(heard.end(), noise.begin() + static_cast<std::ptrdiff_t>(at), noise.end());

    const AnswerSearch search = FindAnswer(c.request, heard, echoes, quiet);
    ByteArray joined;
    int answers = 0;
    bool plantedSplit = false;
    std::size_t offset = 0;
    for (const HeardPiece& piece : search.pieces) {
        Require(!piece.bytes.empty());
        joined.insert(joined.end(), piece.bytes.begin(), piece.bytes.end());
        if (piece.role == HeardPiece::Role::Answer) {
            ++answers;
            Require(piece.bytes == search.answer);
        }
        // A checked frame or copy of the noise that runs into the planted answer.
        const std::size_t end = offset + piece.bytes.size();
        if (plant && piece.role != HeardPiece::Role::Noise && offset < at + c.answer.size() &&
            end > at && (offset != at || end != at + c.answer.size()))
            plantedSplit = true;
        offset = end;
    }
    Require(joined == heard);
    Require(answers == (search.state == AnswerSearch::State::Found ? 1 : 0));
    if (search.state == AnswerSearch::State::Found)
        CheckAnswer(c.request, search);
    // A planted answer is found once the line is quiet, or an earlier
    // answer made of the noise is. (A write of one register is answered by
    // a copy of itself, which the noise around it may show to be the
    // adapter's: no such promise there.)
    if (plant && quiet && !plantedSplit && c.request.function != 0x06)
        Require(search.state == AnswerSearch::State::Found);
    return 0;
}
