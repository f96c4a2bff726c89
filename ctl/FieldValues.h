#pragma once

#include "RegisterMap.h"
#include "ReplyDecoder.h"

#include <QJsonValue>
#include <QString>
#include <vector>

// A value read from the module, in the window's terms for a person and as
// a JSON value for a script.
struct FieldValue {
    Field field;
    QString text;    // "25.8", "错误", "K", "9600"; "未知" for a code no list holds
    QJsonValue json; // number or letter; null for a sensor break or an unknown code
};

// The field's stable JSON key ("ch1", "ch1_offset", ...) and its Chinese name.
QString FieldKey(Field field);
QString FieldLabel(Field field);
// "25.8 ℃" for temperatures and offsets, the bare text otherwise.
QString WithUnit(const FieldValue& value);

// One value per register the read asked for, from a reply that answers it.
std::vector<FieldValue> ValuesOf(const ReadRequest& request, const ByteArray& reply);
