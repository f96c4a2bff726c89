/*
 * Sorts a fetched reply into one outcome by checks in a fixed order: size and CRC, the exception
 * bit, then for a write whether the reply confirms the frame sent, for a read whether it answers
 * the pending code, and last whether a temperature field decoded to the error text. The first
 * check that fails returns, so a refused frame with a bad CRC counts as BadCrc. Every outcome
 * carries `ms`.
 */
#include "ReplyOutcome.h"

#include "FrameCodec.h"
#include "WrittenValues.h"

namespace {

// The name of a temperature field that shows the module's error value.
QString BrokenName(Field field) {
    switch (field) {
    case Field::Ch1Temperature:
        return QStringLiteral("通道1");
    case Field::Ch2Temperature:
        return QStringLiteral("通道2");
    case Field::ModuleTemperature:
        return QStringLiteral("模块温度");
    default:
        return {};
    }
}

} // namespace

LinkOutcome ClassifyReply(RequestCode pending, const ByteArray& sent, const ByteArray& reply,
                          const std::vector<FieldUpdate>& decoded, int ms) {
    using Kind = LinkOutcome::Kind;
    LinkOutcome outcome;
    outcome.ms = ms;
    if (reply.size() < kMinFrameBytes || !CheckCRC(reply, static_cast<int>(reply.size()))) {
        outcome.kind = Kind::BadCrc;
        outcome.bytes = static_cast<int>(reply.size());
        return outcome;
    }
    // Byte 1 is the function code; with the exception bit set, byte 2 holds the module's exception
    // code.
    if (reply[1] & ModbusFunction::kExceptionBit) {
        outcome.kind = Kind::Refused;
        outcome.exceptionCode = reply[2];
        return outcome;
    }
    if (pending == RequestCode::Write) {
        if (!ConfirmsWrite(sent, reply))
            outcome.kind = Kind::Mismatch;
        else
            outcome.written = DescribeWrite(sent);
        return outcome;
    }
    if (!ReplyAnswers(pending, reply)) {
        outcome.kind = Kind::Mismatch;
        return outcome;
    }
    // Only the three temperature fields have names; any other field showing the error text is
    // skipped.
    for (const FieldUpdate& update : decoded)
        if (update.text == kErrorText && !BrokenName(update.field).isEmpty())
            outcome.broken << BrokenName(update.field);
    if (!outcome.broken.isEmpty())
        outcome.kind = Kind::SensorBreak;
    return outcome;
}
