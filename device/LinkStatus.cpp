/*
 * Turns how a request ended into the status text a technician reads, and keeps counters of
 * requests and their endings since the port was opened. Opened clears both, Sent counts a request
 * that went out, Record files an ended request under normal, no answer or error and replaces the
 * text, and LineLost replaces only the text. Every one of them emits Changed, so the status frame
 * can redraw from Counters(), Text() and CountersText().
 */
#include "LinkStatus.h"

#include "AnswerText.h"
#include "RegisterMap.h"

namespace {

// The name an open sensor's temperature goes by in the status.
QString BrokenName(Field field) {
    // Only the three temperatures get a short name of their own; every other field falls through
    // to its general label from FieldLabel.
    switch (field) {
    case Field::Ch1Temperature:
        return QStringLiteral("通道1");
    case Field::Ch2Temperature:
        return QStringLiteral("通道2");
    case Field::ModuleTemperature:
        return QStringLiteral("模块温度");
    case Field::Ch1Offset:
    case Field::Ch2Offset:
    case Field::StationAddress:
    case Field::ModuleBaud:
    case Field::Ch1Type:
    case Field::Ch2Type:
        break;
    }
    return FieldLabel(field);
}

QString ExceptionMeaning(int code) {
    switch (code) {
    case ModbusException::kIllegalFunction:
        return QStringLiteral("01 功能码不支持");
    case ModbusException::kIllegalAddress:
        return QStringLiteral("02 寄存器地址无效");
    case ModbusException::kIllegalValue:
        return QStringLiteral("03 数据值无效");
    case ModbusException::kDeviceFailure:
        return QStringLiteral("04 模块故障");
    default:
        // A code outside the four named ones shows as two uppercase hex digits: code 11 gives "异常码
        // 0B".
        return QStringLiteral("异常码 %1").arg(code, 2, 16, QLatin1Char('0')).toUpper();
    }
}

} // namespace

QString OutcomeText(const LinkOutcome& outcome) {
    using Kind = LinkOutcome::Kind;
    switch (outcome.kind) {
    case Kind::Normal: {
        const QString normal = QStringLiteral("正常 %1 ms").arg(outcome.ms);
        // The written value is added only when the outcome carries one.
        return outcome.written.isEmpty() ? normal
                                         : normal + QStringLiteral(", 已写入 ") + outcome.written;
    }
    case Kind::NoAnswer:
        return QStringLiteral("无应答");
    case Kind::OnlyEcho:
        return QStringLiteral("仅有回显");
    case Kind::BadAnswer:
        return QStringLiteral("应答有误: ") + FaultText(outcome);
    case Kind::Unconfirmed:
        return QStringLiteral("未确认: ") + FaultText(outcome);
    case Kind::Refused:
        return QStringLiteral("模块拒绝: ") + ExceptionMeaning(outcome.exceptionCode);
    case Kind::SensorBreak: {
        QStringList names;
        // The names follow the order of outcome.broken and are joined with commas, e.g. "传感器断线:
        // 通道1, 模块温度".
        for (const Field field : outcome.broken)
            names << BrokenName(field);
        return QStringLiteral("传感器断线: ") + names.join(QStringLiteral(", "));
    }
    case Kind::PortLost:
        return QStringLiteral("串口已断开");
    }
    // Reached only by a kind value outside the enumerators, which shows as empty text.
    return {};
}

void LinkStatus::Opened() {
    counters_ = {};
    text_.clear();
    emit Changed();
}

void LinkStatus::Sent() {
    ++counters_.requests;
    emit Changed();
}

void LinkStatus::Record(const LinkOutcome& outcome) {
    using Kind = LinkOutcome::Kind;
    switch (outcome.kind) {
    case Kind::Normal:
        ++counters_.normal;
        break;
    case Kind::NoAnswer:
        ++counters_.noAnswer;
        break;
    // Every other kind, PortLost included, counts as an error, so normal, no answer and errors
    // together count every request that ended.
    default:
        ++counters_.errors;
        break;
    }
    text_ = OutcomeText(outcome);
    emit Changed();
}

void LinkStatus::LineLost() {
    // No request ended here, so the counters stay as they were.
    text_ = OutcomeText({LinkOutcome::Kind::PortLost});
    emit Changed();
}

QString LinkStatus::CountersText() const {
    return QStringLiteral("请求 %1  正常 %2  无应答 %3  错误 %4")
        .arg(counters_.requests)
        .arg(counters_.normal)
        .arg(counters_.noAnswer)
        .arg(counters_.errors);
}
