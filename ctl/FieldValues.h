#pragma once

#include "ModuleFields.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <vector>

// A value read from the module as qx57ctl shows it: "25.8 ℃" for
// temperatures and offsets, the field's text otherwise ("错误", "K", "9600").
QString WithUnit(const FieldUpdate& value);
// As a JSON value for a script: degrees, a number, a letter; null for an
// open sensor or a code no list holds.
QJsonValue JsonOf(const FieldUpdate& value);
// The values as one object under their JSON keys, as `read all --json` gives them.
QJsonObject JsonObjectOf(const std::vector<FieldUpdate>& values);
