/*
 * Turns a value read from the module into text for a person or JSON for a script, choosing by the
 * kind FactsOf gives its field. Temperatures and offsets are held in tenths of a degree: they get
 * the unit or are scaled, except an open sensor, which keeps its bare field text or becomes null.
 */
#include "FieldValues.h"

#include "BaudRates.h"
#include "ThermocoupleTypes.h"

QString WithUnit(const FieldUpdate& value) {
    switch (FactsOf(value.field).kind) {
    case FieldKind::Temperature:
    case FieldKind::Offset:
        if (!OpenSensor(value))
            return FieldText(value) + QStringLiteral(" ℃");
        break;
    case FieldKind::Station:
    case FieldKind::Baud:
    case FieldKind::Type:
        break;
    }
    return FieldText(value);
}

QJsonValue JsonOf(const FieldUpdate& value) {
    switch (FactsOf(value.field).kind) {
    case FieldKind::Temperature:
    case FieldKind::Offset:
        if (OpenSensor(value))
            return QJsonValue::Null;
        // Tenths to degrees: a raw 258 gives 25.8.
        return value.value / 10.0;
    case FieldKind::Station:
        return value.value;
    case FieldKind::Baud: {
        // A rate code RateOfCode does not know becomes null, not a number.
        const auto rate = ModuleBaud::RateOfCode(value.value);
        return rate ? QJsonValue(*rate) : QJsonValue(QJsonValue::Null);
    }
    case FieldKind::Type: {
        const auto letter = ThermocoupleType::LetterOfCode(value.value);
        return letter ? QJsonValue(*letter) : QJsonValue(QJsonValue::Null);
    }
    }
    return QJsonValue::Null;
}

QJsonObject JsonObjectOf(const std::vector<FieldUpdate>& values) {
    QJsonObject object;
    for (const FieldUpdate& value : values)
        object.insert(FieldKey(value.field), JsonOf(value));
    return object;
}
