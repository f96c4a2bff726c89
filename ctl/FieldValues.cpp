#include "FieldValues.h"

#include "BaudRates.h"
#include "ThermocoupleTypes.h"

#include <algorithm>

namespace {

struct FieldName {
    Field field;
    const char* key;
    QString label;
    bool degrees;
};

const std::vector<FieldName>& Names() {
    static const std::vector<FieldName> names{
        {Field::Ch1Temperature, "ch1", QStringLiteral("通道1温度"), true},
        {Field::Ch2Temperature, "ch2", QStringLiteral("通道2温度"), true},
        {Field::ModuleTemperature, "module_temp", QStringLiteral("模块温度"), true},
        {Field::Ch1Offset, "ch1_offset", QStringLiteral("通道1偏移"), true},
        {Field::Ch2Offset, "ch2_offset", QStringLiteral("通道2偏移"), true},
        {Field::Ch1Type, "ch1_type", QStringLiteral("通道1类型"), false},
        {Field::Ch2Type, "ch2_type", QStringLiteral("通道2类型"), false},
        {Field::StationAddress, "station", QStringLiteral("站地址"), false},
        {Field::ModuleBaud, "baud", QStringLiteral("波特率"), false},
    };
    return names;
}

const FieldName& NameOf(Field field) {
    const auto& names = Names();
    return *std::find_if(names.begin(), names.end(),
                         [field](const FieldName& n) { return n.field == field; });
}

const QString kUnknown = QStringLiteral("未知");

FieldValue ValueOf(Field field, const FieldUpdate* update) {
    if (!update) // a list position the list does not hold
        return {field, kUnknown, QJsonValue::Null};
    if (field == Field::ModuleBaud) {
        const int rate = ModuleBaud::RateOfCode(update->listPosition).value_or(0);
        return {field, QString::number(rate), rate};
    }
    if (field == Field::Ch1Type || field == Field::Ch2Type) {
        const QString letter =
            ThermocoupleType::LetterOfCode(update->listPosition).value_or(kUnknown);
        return {field, letter, letter};
    }
    bool number = false;
    const double value = update->text.toDouble(&number);
    // The decoder's "错误": the sensor is open.
    return {field, update->text, number ? QJsonValue(value) : QJsonValue(QJsonValue::Null)};
}

} // namespace

QString FieldKey(Field field) {
    return QString::fromLatin1(NameOf(field).key);
}

QString FieldLabel(Field field) {
    return NameOf(field).label;
}

QString WithUnit(const FieldValue& value) {
    if (NameOf(value.field).degrees && value.json.isDouble())
        return value.text + QStringLiteral(" ℃");
    return value.text;
}

std::vector<FieldValue> ValuesOf(const ReadRequest& request, const ByteArray& reply) {
    const std::vector<FieldUpdate> updates = DecodeReply(request.code, reply);
    std::vector<FieldValue> values;
    for (const FieldSlot& slot : request.fills) {
        const auto update = std::find_if(updates.begin(), updates.end(), [&](const FieldUpdate& u) {
            return u.field == slot.field;
        });
        values.push_back(ValueOf(slot.field, update == updates.end() ? nullptr : &*update));
    }
    return values;
}
