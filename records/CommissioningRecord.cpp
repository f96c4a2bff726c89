/*
 * Supports the commissioning record. It makes new records with a fresh uid and the current time.
 * It turns uids into a short identity and parses typed identities back into a uid-text prefix. It
 * judges whether a record passed and gives the display texts for its outcome, trend, range and
 * calibration states and its probe registers.
 */
#include "CommissioningRecord.h"

#include <QStringList>
#include <algorithm>

CommissioningRecord CommissioningRecord::New() {
    CommissioningRecord record;
    record.uid = QUuid::createUuid();
    record.time = QDateTime::currentDateTime();
    return record;
}

QString ShortIdentity(const QUuid& uid) {
    // The uid text without braces is grouped 8-4-4-4-12, so 13 characters keep the first two
    // groups and the dash between them.
    return uid.toString(QUuid::WithoutBraces).left(13);
}

std::optional<QString> UidPrefix(const QString& identity) {
    QString digits = identity.trimmed().toLower();
    if (digits.startsWith(u'{') && digits.endsWith(u'}'))
        digits = digits.mid(1, digits.size() - 2);
    digits.remove(u'-');
    constexpr qsizetype kLeast = 8;
    constexpr qsizetype kAll = 32;
    // Only the hex digits count toward the limits. Example: "3F2A9C1E4B7D" has 12 digits and
    // becomes "3f2a9c1e-4b7d".
    if (digits.size() < kLeast || digits.size() > kAll)
        return std::nullopt;
    QString prefix;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        const QChar c = digits[i];
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return std::nullopt;
        // Where the uid's text has its dashes: 8-4-4-4-12.
        if (i == 8 || i == 12 || i == 16 || i == 20)
            prefix += u'-';
        prefix += c;
    }
    return prefix;
}

bool CommissioningRecord::Passed() const {
    // A stopped record fails outright. Each written value must appear somewhere in asLeft, equal
    // in key, value and sensorOpen. Empty written and calibration lists do not fail the record.
    return !stopped &&
           std::all_of(written.begin(), written.end(),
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

QString RecordOutcomeText(const CommissioningRecord& record) {
    // Passed() is false for a stopped record anyway; this gives it its own text.
    return record.stopped ? QStringLiteral("不合格 (作业中途停止)") : OutcomeText(record.Passed());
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
    // Reached only for a value outside the named enumerators.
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
