#include "ReplyDecoder.h"

#include "Encodings.h"
#include "FrameCodec.h"

#include <optional>
#include <utility>

namespace {

constexpr std::uint8_t kReadFunction = 0x03;
constexpr std::size_t kHeaderSize = 3; // address, function, byte count
constexpr std::size_t kCrcSize = 2;
constexpr int kLastBaudPosition = 11;
constexpr int kLastTypePosition = 7;

enum class Rule {
    Temperature, // signed tenths, the error value shows as "错误"
    Offset,      // signed tenths, no error value
    Unsigned,    // plain decimal
    BaudLow,     // list position from the low byte alone
    TypeWord,    // list position from the whole word
    TypeLow,     // list position from the low byte alone
};

// One register of the reply: which field it fills and how.
struct Slot {
    Field field;
    Rule rule;
    int registerIndex;
};

std::vector<Slot> SlotsFor(std::int32_t code) {
    using namespace RequestCode;
    switch (code) {
    case ReadCH1:
        return {{Field::CH1, Rule::Temperature, 0}};
    case ReadCH2:
        return {{Field::CH2, Rule::Temperature, 0}};
    case ReadBothTemps:
        return {{Field::CH1, Rule::Temperature, 0}, {Field::CH2, Rule::Temperature, 1}};
    case ReadModuleTemp:
        return {{Field::NtcTemp, Rule::Temperature, 0}};
    case ReadStation:
        return {{Field::fhGPRSaddr, Rule::Unsigned, 0}};
    case ReadBaud:
        return {{Field::bt, Rule::BaudLow, 0}};
    case ReadTypeCH1:
        return {{Field::Array_type_CH1, Rule::TypeWord, 0}};
    case ReadTypeCH2:
        return {{Field::Array_type_CH2, Rule::TypeWord, 0}};
    case ReadBothTypes:
        return {{Field::Array_type_CH1, Rule::TypeLow, 0},
                {Field::Array_type_CH2, Rule::TypeLow, 1}};
    case ReadOffsetCH1:
        return {{Field::just1, Rule::Offset, 0}};
    case ReadOffsetCH2:
        return {{Field::just2, Rule::Offset, 0}};
    case ReadBothOffsets:
        return {{Field::just1, Rule::Offset, 0}, {Field::just2, Rule::Offset, 1}};
    default:
        return {};
    }
}

// True when the reply is a read reply carrying every register of the request:
// function 03, a byte count of at least two per register, and that many data
// bytes between the header and the CRC.
bool AnswersRead(const ByteArray& reply, std::uint16_t registerCount) {
    if (reply.size() < kHeaderSize + kCrcSize || reply[1] != kReadFunction)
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

std::optional<FieldUpdate> Decode(const Slot& slot, std::uint8_t high, std::uint8_t low) {
    const auto text = [&](QString value) { return FieldUpdate{slot.field, std::move(value)}; };
    const auto position = [&](int value, int last) -> std::optional<FieldUpdate> {
        if (value > last)
            return std::nullopt; // the list does not hold it and keeps its selection
        return FieldUpdate{slot.field, QString(), value};
    };
    switch (slot.rule) {
    case Rule::Temperature: {
        const int tenths = Signed(high, low);
        return text(tenths == RegisterMap::kTemperatureError ? QStringLiteral("错误")
                                                             : DecimalText(tenths));
    }
    case Rule::Offset:
        return text(DecimalText(Signed(high, low)));
    case Rule::Unsigned:
        return text(QString::number(high * 256 + low));
    case Rule::BaudLow:
        return position(low, kLastBaudPosition);
    case Rule::TypeWord:
        return position(high * 256 + low, kLastTypePosition);
    case Rule::TypeLow:
        return position(low, kLastTypePosition);
    }
    return std::nullopt;
}

} // namespace

std::vector<FieldUpdate> DecodeReply(std::int32_t pendingCmd, const ByteArray& arrRecv) {
    const ReadRequest* request = FindReadRequest(pendingCmd);
    if (request == nullptr || !AnswersRead(arrRecv, request->registerCount))
        return {};
    std::vector<FieldUpdate> updates;
    for (const Slot& slot : SlotsFor(pendingCmd)) {
        const std::size_t high = kHeaderSize + 2 * static_cast<std::size_t>(slot.registerIndex);
        if (auto update = Decode(slot, arrRecv[high], arrRecv[high + 1]))
            updates.push_back(std::move(*update));
    }
    return updates;
}
