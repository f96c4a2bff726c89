#pragma once

#include "CommissioningRecord.h"
#include "RecordList.h"

#include <QJsonObject>
#include <QString>
#include <vector>

// How `qx57ctl records` shows a commissioning record.

// One line for a person: "12  2026-12-14 09:30:05  TT-101  COM1  9600  站地址 1  合格".
QString RecordLine(const RecordSummary& summary);

// One object for a script, its values keyed as `read all --json` keys them.
QJsonObject RecordJson(const CommissioningRecord& record);

// The values as one object, as `read all --json` gives them; a key the
// table no longer has keeps its number.
QJsonObject RecordValuesJson(const std::vector<RecordValue>& values);
