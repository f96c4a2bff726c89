#pragma once

#include "CommissioningRecord.h"
#include "RecordList.h"

#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

// How `qx57ctl records` shows a commissioning record.

// One line for a person, the record's identity first:
// "3f2a9c1e-4b7d  2026-12-14 09:30:05  TT-101  COM1  9600  站地址 1  合格", and
// "(待发送)" after one still waiting to be sent to the shared store.
QString RecordLine(const RecordSummary& summary);

// One object for a script, its values keyed as `read all --json` keys them;
// "id" the identity the lines show, "uid" all of it, "waiting" whether it
// waits to be sent.
QJsonObject RecordJson(const CommissioningRecord& record);

// A record's identity as apply's --json gives it: null when none is made.
QJsonValue IdentityJson(const std::optional<CommissioningRecord>& record);

// The values as one object, as `read all --json` gives them; a key the
// table no longer has keeps its number.
QJsonObject RecordValuesJson(const std::vector<RecordValue>& values);
