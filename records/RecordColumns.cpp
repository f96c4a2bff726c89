/*
 * Turns each nested part of a record to and from a compact JSON array, with one writer and one
 * reader per part. Writers build one QJsonObject per item and compact the array. Readers go
 * through ObjectsFrom, which hands each object entry to a per-part function that returns nothing
 * for a malformed entry, so that entry is dropped. Enums are stored as words looked up by index in
 * fixed name tables, so each table's order must match its enum's values. Registers alone are read
 * whole or not at all.
 */
#include "RecordColumns.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <array>
#include <functional>

namespace {

const QString kKey = QStringLiteral("key");
const QString kValue = QStringLiteral("value");
const QString kOpen = QStringLiteral("open");
const QString kTrend = QStringLiteral("trend");

QByteArray Compact(const QJsonArray& array) {
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Each object of a JSON array that `take` accepts.
template <typename T>
std::vector<T> ObjectsFrom(const QByteArray& json,
                           const std::function<std::optional<T>(const QJsonObject&)>& take) {
    // Text that does not parse, or parses to an object rather than an array, gives an empty array
    // here and so no items. Entries that are not objects, and objects `take` refuses, are skipped
    // while the rest keep their order.
    std::vector<T> items;
    for (const QJsonValue& entry : QJsonDocument::fromJson(json).array())
        if (entry.isObject())
            if (std::optional<T> item = take(entry.toObject()))
                items.push_back(std::move(*item));
    return items;
}

// A JSON number counts only when converting it to int leaves it equal: 3 and 3.0 pass, 2.5 does
// not, and strings, booleans and null already fail at isDouble.
bool IsInt(const QJsonValue& value) {
    return value.isDouble() && value.toDouble() == value.toInt();
}

QJsonObject ValueObject(const RecordValue& value) {
    // An open sensor is written as "open": true with no "value" member, so its number is never
    // stored.
    QJsonObject object{{kKey, value.key}};
    if (value.sensorOpen)
        object.insert(kOpen, true);
    else
        object.insert(kValue, value.value);
    return object;
}

std::optional<RecordValue> ValueOf(const QJsonObject& object) {
    const QString key = object.value(kKey).toString();
    if (key.isEmpty())
        return std::nullopt;
    // The open flag wins over any value: the entry comes back with value 0 and sensorOpen set,
    // matching what ValueObject writes.
    if (object.value(kOpen).toBool())
        return RecordValue{key, 0, true};
    // A closed sensor needs a whole-number value; an absent value fails isDouble, so the entry is
    // dropped rather than read as 0.
    if (!IsInt(object.value(kValue)))
        return std::nullopt;
    return RecordValue{key, object.value(kValue).toInt(), false};
}

// The names the store keeps an enum by; the index is the enum's value.
template <typename E, std::size_t N>
std::optional<E> EnumNamed(const QString& name, const std::array<const char*, N>& names) {
    // Exact, case-sensitive match against the table's words; the matching index is cast to E, so a
    // table must list its words in the enum's order.
    for (std::size_t i = 0; i < N; ++i)
        if (name == QLatin1String(names[i]))
            return static_cast<E>(i);
    return std::nullopt;
}

// Index 0 of the trend and verdict tables is "", so an absent or empty member reads back as the
// enum's value 0. The range table has no empty word, so a missing state drops the entry.
constexpr std::array<const char*, 3> kTrendNames{"", "stable", "unstable"};
constexpr std::array<const char*, 3> kVerdictNames{"", "within", "outside"};
// The words of `qx57ctl read --json`'s ch1_range.
constexpr std::array<const char*, 3> kRangeNames{"ok", "outside_working", "impossible"};

} // namespace

namespace RecordColumns {

QByteArray Values(const std::vector<RecordValue>& values) {
    QJsonArray array;
    for (const RecordValue& value : values)
        array.append(ValueObject(value));
    return Compact(array);
}

std::vector<RecordValue> ValuesFrom(const QByteArray& json) {
    return ObjectsFrom<RecordValue>(json, ValueOf);
}

QByteArray Readings(const std::vector<HandoverReading>& readings) {
    QJsonArray array;
    for (const HandoverReading& reading : readings) {
        // Starts from the same key/value/open object as Values. A trend is added only when it is
        // not None, so a reading without one is written exactly like a plain value.
        QJsonObject object = ValueObject(reading.reading);
        if (reading.trend != TrendState::None)
            object.insert(kTrend,
                          QLatin1String(kTrendNames[static_cast<std::size_t>(reading.trend)]));
        array.append(object);
    }
    return Compact(array);
}

std::vector<HandoverReading> ReadingsFrom(const QByteArray& json) {
    return ObjectsFrom<HandoverReading>(
        json, [](const QJsonObject& object) -> std::optional<HandoverReading> {
            const std::optional<RecordValue> value = ValueOf(object);
            if (!value)
                return std::nullopt;
            // An absent trend gives "" and so the enum's value 0; a word not in the table falls
            // back to None rather than dropping the reading.
            const TrendState trend =
                EnumNamed<TrendState>(object.value(kTrend).toString(), kTrendNames)
                    .value_or(TrendState::None);
            return HandoverReading{*value, trend};
        });
}

// Unread registers give no value at all. Read ones give every word in order as a number.
std::optional<QByteArray> Registers(const std::optional<ProbeRegisters>& words) {
    if (!words)
        return std::nullopt;
    QJsonArray array;
    for (const std::uint16_t word : *words)
        array.append(word);
    return Compact(array);
}

std::optional<ProbeRegisters> RegistersFrom(const QByteArray& json) {
    const QJsonArray array = QJsonDocument::fromJson(json).array();
    // All or nothing: the array must have exactly as many entries as ProbeRegisters, each a whole
    // number from 0 to 0xFFFF. For example, one word of 70000 or -1, or one missing entry, rejects
    // the whole set. Empty or unparsable text gives an empty array and fails the size test.
    ProbeRegisters words{};
    if (array.size() != static_cast<qsizetype>(words.size()))
        return std::nullopt;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const QJsonValue word = array.at(static_cast<qsizetype>(i));
        if (!IsInt(word) || word.toInt() < 0 || word.toInt() > 0xFFFF)
            return std::nullopt;
        words[i] = static_cast<std::uint16_t>(word.toInt());
    }
    return words;
}

QByteArray Ranges(const std::vector<RangeWarning>& ranges) {
    QJsonArray array;
    // The state indexes kRangeNames directly, so it must be one of the three values that table
    // names.
    for (const RangeWarning& range : ranges)
        array.append(QJsonObject{
            {QStringLiteral("channel"), range.channel},
            {QStringLiteral("state"),
             QLatin1String(kRangeNames[static_cast<std::size_t>(range.state)])},
        });
    return Compact(array);
}

std::vector<RangeWarning> RangesFrom(const QByteArray& json) {
    return ObjectsFrom<RangeWarning>(
        json, [](const QJsonObject& object) -> std::optional<RangeWarning> {
            const std::optional<RangeState> state = EnumNamed<RangeState>(
                object.value(QStringLiteral("state")).toString(), kRangeNames);
            const QJsonValue channel = object.value(QStringLiteral("channel"));
            // Both members are required: a state word from kRangeNames and a whole-number channel.
            if (!state || !IsInt(channel))
                return std::nullopt;
            return RangeWarning{channel.toInt(), *state};
        });
}

QByteArray Checks(const std::vector<CheckResult>& checks) {
    QJsonArray array;
    for (const CheckResult& check : checks)
        array.append(QJsonObject{
            {QStringLiteral("name"), check.name},
            {QStringLiteral("passed"), check.passed},
            {QStringLiteral("detail"), check.detail},
        });
    return Compact(array);
}

std::vector<CheckResult> ChecksFrom(const QByteArray& json) {
    return ObjectsFrom<CheckResult>(
        json, [](const QJsonObject& object) -> std::optional<CheckResult> {
            const QString name = object.value(QStringLiteral("name")).toString();
            const QJsonValue passed = object.value(QStringLiteral("passed"));
            // A check needs a non-empty name and a real boolean, so "passed": "true" written as
            // text is refused. A missing detail reads as "".
            if (name.isEmpty() || !passed.isBool())
                return std::nullopt;
            return CheckResult{name, passed.toBool(),
                               object.value(QStringLiteral("detail")).toString()};
        });
}

} // namespace RecordColumns

namespace {

// A step a calibration did not reach has no member.
void InsertTenths(QJsonObject& object, const QString& name, const std::optional<int>& tenths) {
    if (tenths)
        object.insert(name, *tenths);
}

// Absent is empty; present, it must be a whole number.
bool TakeTenths(const QJsonObject& object, const QString& name, std::optional<int>& tenths) {
    // An absent member leaves `tenths` untouched. A JSON null counts as present, not undefined, so
    // it fails IsInt and rejects the whole object.
    const QJsonValue value = object.value(name);
    if (value.isUndefined())
        return true;
    if (!IsInt(value))
        return false;
    tenths = value.toInt();
    return true;
}

} // namespace

namespace RecordColumns {

QByteArray Calibrations(const std::vector<CalibrationRecord>& calibrations) {
    QJsonArray array;
    for (const CalibrationRecord& c : calibrations) {
        // Every fixed member is written each time, including the verdict as a word from
        // kVerdictNames, where value 0 is written as "".
        QJsonObject object{
            {QStringLiteral("channel"), c.channel},
            {QStringLiteral("type"), c.type},
            {QStringLiteral("check_only"), c.checkOnly},
            {QStringLiteral("reference"), c.reference},
            {QStringLiteral("offset_before"), c.offsetBefore},
            {QStringLiteral("tolerance"), c.tolerance},
            {QStringLiteral("verdict"),
             QLatin1String(kVerdictNames[static_cast<std::size_t>(c.verdict)])},
            {QStringLiteral("note"), c.note},
        };
        InsertTenths(object, QStringLiteral("reading_before"), c.readingBefore);
        InsertTenths(object, QStringLiteral("offset_after"), c.offsetAfter);
        InsertTenths(object, QStringLiteral("reading_after"), c.readingAfter);
        InsertTenths(object, QStringLiteral("residual"), c.residual);
        array.append(object);
    }
    return Compact(array);
}

std::vector<CalibrationRecord> CalibrationsFrom(const QByteArray& json) {
    return ObjectsFrom<CalibrationRecord>(
        json, [](const QJsonObject& object) -> std::optional<CalibrationRecord> {
            CalibrationRecord c;
            const QJsonValue channel = object.value(QStringLiteral("channel"));
            const QJsonValue reference = object.value(QStringLiteral("reference"));
            const QJsonValue offset = object.value(QStringLiteral("offset_before"));
            const QJsonValue tolerance = object.value(QStringLiteral("tolerance"));
            const std::optional<CalibrationVerdict> verdict = EnumNamed<CalibrationVerdict>(
                object.value(QStringLiteral("verdict")).toString(), kVerdictNames);
            // Channel, reference, offset_before and tolerance must be whole numbers, and the
            // verdict must be a known word; a missing verdict reads as "" and is accepted as value
            // 0. Any optional step that is present but not a whole number drops the whole
            // calibration.
            if (!IsInt(channel) || !IsInt(reference) || !IsInt(offset) || !IsInt(tolerance) ||
                !verdict ||
                !TakeTenths(object, QStringLiteral("reading_before"), c.readingBefore) ||
                !TakeTenths(object, QStringLiteral("offset_after"), c.offsetAfter) ||
                !TakeTenths(object, QStringLiteral("reading_after"), c.readingAfter) ||
                !TakeTenths(object, QStringLiteral("residual"), c.residual))
                return std::nullopt;
            c.channel = channel.toInt();
            // Type, check_only and note are not checked: when missing or of the wrong type they
            // read as "", false and "".
            c.type = object.value(QStringLiteral("type")).toString();
            c.checkOnly = object.value(QStringLiteral("check_only")).toBool();
            c.reference = reference.toInt();
            c.offsetBefore = offset.toInt();
            c.tolerance = tolerance.toInt();
            c.verdict = *verdict;
            c.note = object.value(QStringLiteral("note")).toString();
            return c;
        });
}

} // namespace RecordColumns
