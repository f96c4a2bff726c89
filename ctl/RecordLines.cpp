/*
 * Turns commissioning records into what `records` prints: one line per summary for a person, one
 * JSON object per whole record for a script. RecordJson gathers the hand-over readings into plain
 * values and sends every value list through RecordValuesJson.
 */
#include "RecordLines.h"

#include "FieldValues.h"
#include "RecordValues.h"

#include <QStringList>

QString RecordLine(const RecordSummary& summary) {
    // The columns keep a fixed order, and an empty tag shows as "-", so every line has the same
    // columns.
    QStringList parts{ShortIdentity(summary.uid),
                      summary.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                      summary.tag.isEmpty() ? QStringLiteral("-") : summary.tag,
                      summary.port,
                      QString::number(summary.baud),
                      QStringLiteral("站地址 %1").arg(summary.station),
                      OutcomeText(summary.passed)};
    // The waiting mark is added only for a record not yet sent, as an extra last column.
    if (summary.waiting)
        parts << QStringLiteral("(待发送)");
    return parts.join(QStringLiteral("  "));
}

QJsonObject RecordValuesJson(const std::vector<RecordValue>& values) {
    QJsonObject object;
    for (const RecordValue& value : values) {
        const auto update = FieldUpdateOf(value);
        // An open sensor gives JSON null. A key that FieldUpdateOf still resolves gives that
        // field's JSON, and any other key keeps its raw stored number. A repeated key replaces the
        // earlier entry, since QJsonObject::insert overwrites.
        object.insert(value.key, value.sensorOpen ? QJsonValue(QJsonValue::Null)
                                 : update         ? JsonOf(*update)
                                                  : QJsonValue(value.value));
    }
    return object;
}

QJsonObject RecordJson(const CommissioningRecord& record) {
    std::vector<RecordValue> readings;
    for (const HandoverReading& reading : record.readings)
        readings.push_back(reading.reading);
    // Local time with its offset: a script compares it as it stands.
    const QDateTime local = record.time.toLocalTime();
    // The offset is taken from the record's own moment, so a record made under another offset
    // (summer time, say) keeps that offset in its ISO text, not the current one.
    const QDateTime time = local.toOffsetFromUtc(local.offsetFromUtc());
    return QJsonObject{{QStringLiteral("id"), ShortIdentity(record.uid)},
                       {QStringLiteral("uid"), record.uid.toString(QUuid::WithoutBraces)},
                       {QStringLiteral("waiting"), record.waiting},
                       {QStringLiteral("time"), time.toString(Qt::ISODate)},
                       {QStringLiteral("tag"), record.tag},
                       {QStringLiteral("note"), record.note},
                       {QStringLiteral("port"), record.port},
                       {QStringLiteral("baud"), record.baud},
                       {QStringLiteral("station"), record.station},
                       {QStringLiteral("as_found"), RecordValuesJson(record.asFound)},
                       {QStringLiteral("written"), RecordValuesJson(record.written)},
                       {QStringLiteral("as_left"), RecordValuesJson(record.asLeft)},
                       {QStringLiteral("readings"), RecordValuesJson(readings)},
                       {QStringLiteral("ok"), record.Passed()},
                       {QStringLiteral("stopped"), record.stopped}};
}

QJsonValue IdentityJson(const std::optional<CommissioningRecord>& record) {
    // A missing record gives JSON null rather than an empty string, so a script can tell "no
    // record" from an identity.
    return record ? QJsonValue(ShortIdentity(record->uid)) : QJsonValue(QJsonValue::Null);
}
