#include "CommissioningRecord.h"

#include <QStringList>
#include <algorithm>

CommissioningRecord CommissioningRecord::New() {
    CommissioningRecord record;
    record.uid = QUuid::createUuid();
    record.time = QDateTime::currentDateTime();
    return record;
}

bool CommissioningRecord::Passed() const {
    return std::all_of(written.begin(), written.end(),
                       [this](const RecordValue& wrote) {
                           return std::find(asLeft.begin(), asLeft.end(), wrote) != asLeft.end();
                       }) &&
           std::none_of(calibrations.begin(), calibrations.end(), [](const CalibrationRecord& c) {
               return c.verdict == CalibrationVerdict::Outside;
           });
}

QString OutcomeText(bool passed) {
    return passed ? QStringLiteral("合格") : QStringLiteral("不合格");
}

QString TrendStateText(TrendState state) {
    switch (state) {
    case TrendState::None:
        return QString();
    case TrendState::Stable:
        return QStringLiteral("稳定");
    case TrendState::Unstable:
        return QStringLiteral("未稳定");
    }
    return QString();
}

QString RangeStateText(RangeState state) {
    switch (state) {
    case RangeState::Ok:
        return QString();
    case RangeState::OutsideWorking:
        return QStringLiteral("超出工作范围");
    case RangeState::Impossible:
        return QStringLiteral("超出类型范围");
    }
    return QString();
}

QString CalibrationVerdictText(CalibrationVerdict verdict) {
    switch (verdict) {
    case CalibrationVerdict::None:
        return QString();
    case CalibrationVerdict::Within:
        return QStringLiteral("合格");
    case CalibrationVerdict::Outside:
        return QStringLiteral("超差");
    }
    return QString();
}

QString RegistersText(const ProbeRegisters& words) {
    QStringList texts;
    for (const std::uint16_t word : words)
        texts << QStringLiteral("%1").arg(word, 4, 16, QLatin1Char('0')).toUpper();
    return texts.join(u' ');
}
