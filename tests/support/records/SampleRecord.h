#pragma once

#include "CommissioningRecord.h"

#include <QStringList>

// A whole record as the window would make it for one module: every field
// as found, three written (channel 1's type and offset, the station) and
// read back as written, the readings with their trend, the probe
// registers, a range warning, two wiring checks and three calibrations. Keys as
// `qx57ctl read all --json` names them; types and rates as their codes.
CommissioningRecord SampleRecord(const QString& tag);

// The tables as the first version of the tool made them (no calibrations),
// holding `record` as that version stored it: SQL for SQLite, or with
// `server` for PostgreSQL.
QStringList FirstVersionTables(const CommissioningRecord& record, bool server);

// The tags of the records in the local file `localFile` still waiting to be
// sent to the shared store, newest first.
QStringList WaitingTags(const QString& localFile);
