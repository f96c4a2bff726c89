// Feeds the virtual module's line arbitrary bytes in arbitrary chunks with
// arbitrary gaps: the frame parser cuts them, and every frame it accepts goes
// to the register model, whose answer must be a well-formed frame.
#include "FrameCodec.h"
#include "ModuleModel.h"
#include "RtuFrameParser.h"

#include <cstdint>
#include <cstdlib>

namespace {

void CheckAnswer(ModuleModel& model, const RtuFrameParser::Heard& heard) {
    if (heard.kind != RtuFrameParser::Kind::Frame)
        return;
    if (!CheckCRC(heard.bytes, static_cast<int>(heard.bytes.size())))
        std::abort(); // the parser passed on a frame with a bad CRC
    if (!model.IsAddressedToMe(heard.bytes[0]))
        return;
    const ModuleAnswer answer = model.Answer(heard.bytes);
    if (answer.reply.empty())
        return;
    const auto& reply = answer.reply;
    if (!CheckCRC(reply, static_cast<int>(reply.size())) || reply[0] != heard.bytes[0])
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ModuleModel model(ModuleState{}, /*drift=*/false);
    RtuFrameParser parser(9600);
    std::int64_t nowUs = 0;
    std::size_t at = 0;
    // Input layout: repeated [gap byte][length byte][bytes...].
    while (at + 2 <= size) {
        nowUs += static_cast<std::int64_t>(data[at]) * 100;
        const std::size_t length = data[at + 1];
        at += 2;
        const std::size_t take = std::min(length, size - at);
        const ByteArray chunk(data + at, data + at + take);
        at += take;
        for (const auto& heard : parser.Idle(nowUs))
            CheckAnswer(model, heard);
        for (const auto& heard : parser.Feed(chunk, nowUs))
            CheckAnswer(model, heard);
    }
    for (const auto& heard : parser.Idle(nowUs + 1'000'000))
        CheckAnswer(model, heard);
    return 0;
}
