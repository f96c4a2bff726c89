#include "AnswerRule.h"

#include "FrameCodec.h"
#include "RegisterMap.h"
#include "ReplyDecoder.h"
#include "WrittenValues.h"

#include <algorithm>
#include <optional>

namespace {

using Kind = LinkOutcome::Kind;
using Role = HeardPiece::Role;

// Frame layouts on this line, CRC included: a read's answer is address,
// function, byte count, the bytes and the CRC; a write's is eight bytes; an
// exception five. A request of another master has the layouts of a request.
constexpr std::size_t kReadOverhead = 5;
constexpr std::size_t kWriteAnswerBytes = 8;
constexpr std::size_t kExceptionBytes = 5;
constexpr std::size_t kWriteManyOverhead = 9;

// One run of the bytes heard, before it is known which is the answer.
struct Token {
    enum class Type { Copy, Frame, Noise };
    Type type = Type::Noise;
    std::size_t at = 0;
    std::size_t length = 0;
};

// The lengths a frame starting at `at` could have, judged by its function
// byte (and byte counts); empty when no frame of this line starts so, or
// too little has come to tell.
std::vector<std::size_t> LengthsAt(const ByteArray& heard, std::size_t at) {
    const std::size_t left = heard.size() - at;
    if (left < 2)
        return {};
    const std::uint8_t function = heard[at + 1];
    const auto known = [](std::uint8_t f) {
        return f == ModbusFunction::kReadRegisters || f == ModbusFunction::kWriteRegister ||
               f == ModbusFunction::kWriteRegisters;
    };
    if ((function & ModbusFunction::kExceptionBit) != 0)
        return known(function & ~ModbusFunction::kExceptionBit)
                   ? std::vector<std::size_t>{kExceptionBytes}
                   : std::vector<std::size_t>{};
    std::vector<std::size_t> lengths;
    switch (function) {
    case ModbusFunction::kReadRegisters:
        if (left >= 3)
            lengths.push_back(kReadOverhead + heard[at + 2]);
        lengths.push_back(kWriteAnswerBytes); // another master's read request
        break;
    case ModbusFunction::kWriteRegister:
        lengths.push_back(kWriteAnswerBytes);
        break;
    case ModbusFunction::kWriteRegisters:
        lengths.push_back(kWriteAnswerBytes);
        if (left >= 7) // another master's request: its byte count is byte 6
            lengths.push_back(kWriteManyOverhead + heard[at + 6]);
        break;
    default:
        break;
    }
    return lengths;
}

bool CrcChecks(const ByteArray& heard, std::size_t at, std::size_t length) {
    if (length < kMinFrameBytes || at + length > heard.size())
        return false;
    const ByteArray frame(heard.begin() + static_cast<std::ptrdiff_t>(at),
                          heard.begin() + static_cast<std::ptrdiff_t>(at + length));
    return CheckCRC(frame, static_cast<int>(length));
}

bool CopyAt(const ByteArray& heard, std::size_t at, const ByteArray& sent) {
    return !sent.empty() && heard.size() - at >= sent.size() &&
           std::equal(sent.begin(), sent.end(), heard.begin() + static_cast<std::ptrdiff_t>(at));
}

// Splits what was heard into copies of the request, checked frames and runs
// of noise. A frame is taken only with a good CRC, so noise that happens to
// start like one costs only its first byte.
std::vector<Token> Tokens(const ByteArray& heard, const ByteArray& sent) {
    std::vector<Token> tokens;
    const auto noise = [&tokens](std::size_t at) {
        if (!tokens.empty() && tokens.back().type == Token::Type::Noise &&
            tokens.back().at + tokens.back().length == at)
            ++tokens.back().length;
        else
            tokens.push_back({Token::Type::Noise, at, 1});
    };
    std::size_t at = 0;
    while (at < heard.size()) {
        if (CopyAt(heard, at, sent)) {
            tokens.push_back({Token::Type::Copy, at, sent.size()});
            at += sent.size();
            continue;
        }
        std::optional<std::size_t> frame;
        for (const std::size_t length : LengthsAt(heard, at))
            if (CrcChecks(heard, at, length)) {
                frame = length;
                break;
            }
        if (frame) {
            tokens.push_back({Token::Type::Frame, at, *frame});
            at += *frame;
            continue;
        }
        noise(at++);
    }
    return tokens;
}

ByteArray BytesOf(const ByteArray& heard, const Token& token) {
    const auto from = heard.begin() + static_cast<std::ptrdiff_t>(token.at);
    return ByteArray(from, from + static_cast<std::ptrdiff_t>(token.length));
}

// A checked frame from the module's address with the request's function
// that still is not its answer: the write confirmed otherwise, or a read's
// answer of another length.
AnswerFault FaultOfOwnFrame(const ModbusRequest& request) {
    return request.IsWrite() ? AnswerFault::Confirmation : AnswerFault::Length;
}

// Whether a checked frame (not a copy) answers the request.
bool Answers(const ModbusRequest& request, const ByteArray& sent, const ByteArray& frame) {
    if (frame[0] != request.address)
        return false;
    if (frame[1] == (request.function | ModbusFunction::kExceptionBit))
        return frame.size() == kExceptionBytes;
    if (frame[1] != request.function)
        return false;
    if (!request.IsWrite())
        return frame[2] == 2 * request.count && frame.size() == kReadOverhead + 2u * request.count;
    return ConfirmsWrite(sent, frame);
}

// What the bytes would say if nothing more came: the most telling fault, the
// module's own frames first.
AnswerFault FaultOf(const ModbusRequest& request, const ByteArray& heard,
                    const std::vector<Token>& tokens, std::uint8_t& address) {
    AnswerFault fault = AnswerFault::Unreadable;
    const auto take = [&fault](AnswerFault seen) {
        if (static_cast<int>(seen) < static_cast<int>(fault))
            fault = seen;
    };
    for (const Token& token : tokens) {
        if (token.type == Token::Type::Copy)
            continue;
        if (token.type == Token::Type::Frame) {
            const std::uint8_t from = heard[token.at];
            const std::uint8_t function = heard[token.at + 1];
            if (from != request.address) {
                if (fault > AnswerFault::Address)
                    address = from;
                take(AnswerFault::Address);
            } else if (function == request.function) {
                take(FaultOfOwnFrame(request));
            } else {
                take(AnswerFault::Function);
            }
            continue;
        }
        // Noise: a frame from the module for this request begun in it, its
        // CRC wrong, or cut short.
        for (std::size_t at = token.at; at + 1 < token.at + token.length; ++at) {
            if (heard[at] != request.address ||
                (heard[at + 1] & ~ModbusFunction::kExceptionBit) != request.function)
                continue;
            const std::vector<std::size_t> lengths = LengthsAt(heard, at);
            const bool whole = !lengths.empty() && at + lengths.front() <= heard.size();
            take(whole ? AnswerFault::Crc : AnswerFault::Length);
        }
    }
    return fault;
}

LinkOutcome AnswerOutcome(const ModbusRequest& request, const ByteArray& sent,
                          const ByteArray& frame) {
    if (frame[1] == (request.function | ModbusFunction::kExceptionBit)) {
        LinkOutcome refused(Kind::Refused);
        refused.exceptionCode = frame[2];
        return refused;
    }
    LinkOutcome done;
    if (request.IsWrite()) {
        done.written = DescribeWrite(sent);
        return done;
    }
    if (const ReadRequest* known = FindReadRequest(request))
        done.values = DecodeReply(known->code, frame);
    for (const FieldUpdate& value : done.values)
        if (OpenSensor(value))
            done.broken.push_back(value.field);
    if (!done.broken.empty())
        done.kind = Kind::SensorBreak;
    return done;
}

} // namespace

std::vector<HeardPiece> NoneAnswering(std::vector<HeardPiece> pieces) {
    for (HeardPiece& piece : pieces)
        if (piece.role == Role::Answer)
            piece.role = Role::Frame;
    return pieces;
}

AnswerSearch FindAnswer(const ModbusRequest& request, const ByteArray& heard, bool portEchoes,
                        bool quiet) {
    const ByteArray sent = request.Frame();
    const std::vector<Token> tokens = Tokens(heard, sent);
    // A write of one register is answered by a copy of itself. The first
    // copy is the adapter's where the port is known to echo, or where the
    // module's own frame for this write follows it; a lone copy is the answer
    // once the line is quiet.
    const bool copyAnswers = request.function == ModbusFunction::kWriteRegister;
    std::optional<std::size_t> answer;
    bool echoBefore = false;
    bool copySeen = false;
    for (std::size_t i = 0; i < tokens.size() && !answer; ++i) {
        const Token& token = tokens[i];
        if (token.type == Token::Type::Copy) {
            const bool firstCopy = !copySeen;
            copySeen = true;
            if (!copyAnswers || (firstCopy && portEchoes)) {
                echoBefore = true;
                continue;
            }
            if (!firstCopy) {
                answer = i;
                break;
            }
            const bool moduleFollows = std::any_of(
                tokens.begin() + static_cast<std::ptrdiff_t>(i) + 1, tokens.end(),
                [&](const Token& t) {
                    return t.type == Token::Type::Copy ||
                           (t.type == Token::Type::Frame && heard[t.at] == request.address &&
                            (heard[t.at + 1] & ~ModbusFunction::kExceptionBit) == request.function);
                });
            if (moduleFollows) {
                echoBefore = true;
                continue;
            }
            if (quiet)
                answer = i;
            continue;
        }
        if (token.type == Token::Type::Frame && Answers(request, sent, BytesOf(heard, token)))
            answer = i;
    }

    AnswerSearch search;
    std::size_t notCopies = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        Role role = Role::Noise;
        if (answer && i == *answer)
            role = Role::Answer;
        else if (token.type == Token::Type::Copy)
            role = Role::Echo;
        else if (token.type == Token::Type::Frame)
            role = Role::Frame;
        if (token.type != Token::Type::Copy)
            notCopies += token.length;
        search.pieces.push_back({role, BytesOf(heard, token)});
    }

    if (answer) {
        search.state = AnswerSearch::State::Found;
        search.answer = BytesOf(heard, tokens[*answer]);
        search.outcome = AnswerOutcome(request, sent, search.answer);
        search.echoSeen = echoBefore;
        return search;
    }
    if (heard.empty()) {
        search.outcome = LinkOutcome(Kind::NoAnswer);
        return search;
    }
    if (notCopies == 0) {
        search.outcome = LinkOutcome(Kind::OnlyEcho);
        return search;
    }
    LinkOutcome bad(request.IsWrite() ? Kind::Unconfirmed : Kind::BadAnswer);
    bad.bytes = static_cast<int>(notCopies);
    bad.fault = FaultOf(request, heard, tokens, bad.faultAddress);
    search.outcome = bad;
    return search;
}
