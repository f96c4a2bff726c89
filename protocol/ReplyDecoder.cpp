#include "ReplyDecoder.h"

#include "BaudRates.h"
#include "Encodings.h"
#include "FrameCodec.h"
#include "ThermocoupleTypes.h"

#include <optional>
#include <utility>

namespace {

constexpr std::size_t kHeaderSize = 3; // address, function, byte count
constexpr std::size_t kCrcSize = 2;

// True when the reply is a read reply carrying every register of the request:
// function 03, a byte count of at least two per register, and that many data
// bytes between the header and the CRC.
bool AnswersRead(const ByteArray& reply, std::uint16_t registerCount) {
    if (reply.size() < kHeaderSize + kCrcSize || reply[1] != ModbusFunction::kReadRegisters)
        return false;
    const std::size_t byteCount = reply[2];
    return byteCount >= 2U * registerCount && reply.size() >= kHeaderSize + byteCount + kCrcSize;
}

// The codec's two's-complement reading; exact, as every 16-bit value fits a float.
int Signed(std::uint8_t high, std::uint8_t low) {
    float value = 0;
    byte_to_Integer(value, high, low);
    return static_cast<int>(value);
}

std::optional<FieldUpdate> Decode(const FieldSlot& slot, std::uint8_t high, std::uint8_t low) {
    const auto text = [&](QString value) { return FieldUpdate{slot.field, std::move(value)}; };
    const auto position = [&](int value, int last) -> std::optional<FieldUpdate> {
        if (value > last)
            return std::nullopt; // the list does not hold it and keeps its selection
        return FieldUpdate{slot.field, QString(), value};
    };
    switch (slot.decoding) {
    case Decoding::Temperature: {
        const int tenths = Signed(high, low);
        return text(tenths == RegisterMap::kTemperatureError ? kErrorText : DecimalText(tenths));
    }
    case Decoding::Offset:
        return text(DecimalText(Signed(high, low)));
    case Decoding::Unsigned:
        return text(QString::number(high * 256 + low));
    case Decoding::BaudLow:
        return position(low, ModuleBaud::kLastCode);
    case Decoding::TypeWord:
        return position(high * 256 + low, ThermocoupleType::kLastCode);
    case Decoding::TypeLow:
        return position(low, ThermocoupleType::kLastCode);
    }
    return std::nullopt;
}

} // namespace

std::vector<FieldUpdate> DecodeReply(RequestCode pendingCmd, const ByteArray& arrRecv) {
    const ReadRequest* request = FindReadRequest(pendingCmd);
    if (request == nullptr || !AnswersRead(arrRecv, request->registerCount))
        return {};
    std::vector<FieldUpdate> updates;
    for (std::size_t i = 0; i < request->fills.size(); ++i) {
        const std::size_t high = kHeaderSize + 2 * i;
        if (auto update = Decode(request->fills[i], arrRecv[high], arrRecv[high + 1]))
            updates.push_back(std::move(*update));
    }
    return updates;
}

bool ReplyAnswers(RequestCode pendingCmd, const ByteArray& reply) {
    const ReadRequest* request = FindReadRequest(pendingCmd);
    return request != nullptr && AnswersRead(reply, request->registerCount);
}
