/*
 * A fixed table ties each Field to its register, its kind of value, whether it is writable, and
 * the names that qx57ctl, profiles and the window use. Every lookup goes through FactsOf on that
 * table. FieldText and ListPosition read a FieldUpdate's value by its kind, using the baud and
 * thermocouple code lists. SettingNames and ProfileKeys list the writable fields with the baud
 * rate moved to the end. FieldsAt maps a read's register span back to its fields.
 */
#include "ModuleFields.h"

#include "BaudRates.h"
#include "Encodings.h"
#include "ThermocoupleTypes.h"

#include <algorithm>

namespace {

using namespace RegisterMap;
using K = FieldKind;
using T = TrendLine;

// clang-format off
constexpr std::array<FieldFacts, kFieldCount> kFields{{
    {Field::Ch1Temperature,    kChannel1Temperature, K::Temperature, false, "ch1",         nullptr,      nullptr,   "通道1温度", T::Ch1},
    {Field::Ch2Temperature,    kChannel2Temperature, K::Temperature, false, "ch2",         nullptr,      nullptr,   "通道2温度", T::Ch2},
    {Field::ModuleTemperature, kModuleTemperature,   K::Temperature, false, "module_temp", nullptr,      nullptr,   "模块温度",  T::Module},
    {Field::Ch1Type,           kChannel1Type,        K::Type,        true,  "ch1_type",    "ch1-type",   "type1",   "通道1类型", T::None},
    {Field::Ch2Type,           kChannel2Type,        K::Type,        true,  "ch2_type",    "ch2-type",   "type2",   "通道2类型", T::None},
    {Field::Ch1Offset,         kChannel1Offset,      K::Offset,      true,  "ch1_offset",  "ch1-offset", "offset1", "通道1偏移", T::None},
    {Field::Ch2Offset,         kChannel2Offset,      K::Offset,      true,  "ch2_offset",  "ch2-offset", "offset2", "通道2偏移", T::None},
    {Field::StationAddress,    kStationAddress,      K::Station,     true,  "station",     "station",    "station", "站地址",    T::None},
    {Field::ModuleBaud,        kBaudCode,            K::Baud,        true,  "baud",        "baud",       "baud",    "波特率",    T::None},
}};
// clang-format on

const QString kUnknown = QStringLiteral("未知");

} // namespace

const std::array<FieldFacts, kFieldCount>& FieldTable() {
    return kFields;
}

const FieldFacts& FactsOf(Field field) {
    // Every enumerator has its row: tst_ModuleFields walks the enum.
    return *std::find_if(kFields.begin(), kFields.end(),
                         [field](const FieldFacts& f) { return f.field == field; });
}

QString FieldLabel(Field field) {
    // Labels are UTF-8; the JSON key is read as Latin-1.
    return QString::fromUtf8(FactsOf(field).label);
}

QString FieldKey(Field field) {
    return QString::fromLatin1(FactsOf(field).jsonKey);
}

bool OpenSensor(const FieldUpdate& update) {
    // Only a temperature kind counts; an offset of -2048 tenths is not an open sensor.
    return FactsOf(update.field).kind == FieldKind::Temperature &&
           update.value == RegisterMap::kTemperatureError;
}

std::optional<int> ListPosition(const FieldUpdate& update) {
    // The highest valid code bounds a list kind: a baud value of 11 gives 11, and 12 gives
    // nullopt. Text kinds get -1, so every value fails and nullopt comes back.
    const int last = [&] {
        switch (FactsOf(update.field).kind) {
        case FieldKind::Baud:
            return ModuleBaud::kLastCode;
        case FieldKind::Type:
            return ThermocoupleType::kLastCode;
        case FieldKind::Temperature:
        case FieldKind::Offset:
        case FieldKind::Station:
            return -1;
        }
        // Reached only for a kind outside the enum, which also yields nullopt.
        return -1;
    }();
    if (update.value < 0 || update.value > last)
        return std::nullopt;
    return update.value;
}

QString FieldText(const FieldUpdate& update) {
    switch (FactsOf(update.field).kind) {
    case FieldKind::Temperature:
        // An open sensor shows the error text instead of "-204.8"; any other value shows as
        // tenths, 258 as "25.8".
        return OpenSensor(update) ? kErrorText : DecimalText(update.value);
    case FieldKind::Offset:
        return DecimalText(update.value);
    case FieldKind::Station:
        return QString::number(update.value);
    case FieldKind::Baud: {
        const auto rate = ModuleBaud::RateOfCode(update.value);
        // A code outside 0..11 shows the unknown text.
        return rate ? QString::number(*rate) : kUnknown;
    }
    case FieldKind::Type:
        // A type code with no letter shows the unknown text.
        return ThermocoupleType::LetterOfCode(update.value).value_or(kUnknown);
    }
    // Reached only for a kind outside the enum.
    return kUnknown;
}

namespace {

// Writable fields in the order a profile writes them: the rate last, since
// the module answers at the new one from then on.
QStringList WritableColumn(const char* FieldFacts::*column) {
    // Two passes over the table. The first takes the writable fields other than the rate, in table
    // order; the second takes the rate. With this table that gives ch1-type, ch2-type, ch1-offset,
    // ch2-offset, station, then baud.
    QStringList names;
    for (const FieldFacts& facts : kFields)
        if (facts.writable && facts.kind != FieldKind::Baud)
            names << QString::fromLatin1(facts.*column);
    for (const FieldFacts& facts : kFields)
        if (facts.writable && facts.kind == FieldKind::Baud)
            names << QString::fromLatin1(facts.*column);
    return names;
}

} // namespace

QStringList SettingNames() {
    return WritableColumn(&FieldFacts::setName);
}

QStringList ProfileKeys() {
    return WritableColumn(&FieldFacts::profile);
}

std::vector<Field> FieldsAt(std::uint16_t first, std::uint16_t count) {
    std::vector<Field> fields;
    // A field counts when first <= reg < first + count, and the results come in table order.
    // FieldsAt(0x0028, 2) gives Ch1Temperature and Ch2Temperature; FieldsAt(0x0005, 1) gives
    // ModuleTemperature.
    for (const FieldFacts& facts : FieldTable())
        if (facts.reg >= first && facts.reg - first < count)
            fields.push_back(facts.field);
    return fields;
}
