#pragma once

#include "ModuleFields.h"

#include <QJsonValue>
#include <QString>

// A value read from the module as qx57ctl shows it: "25.8 ℃" for
// temperatures and offsets, the field's text otherwise ("错误", "K", "9600").
QString WithUnit(const FieldUpdate& value);
// As a JSON value for a script: degrees, a number, a letter; null for an
// open sensor or a code no list holds.
QJsonValue JsonOf(const FieldUpdate& value);
