#pragma once

#include "CommissioningRecord.h"

#include <QByteArray>
#include <optional>
#include <vector>

// The nested parts of a record as the store keeps them: one JSON text
// column each, the same in SQLite and on the server. Numbers stay numbers
// and an open sensor stays a flag. Reading back skips an entry that is not
// well formed rather than inventing one.
namespace RecordColumns {

QByteArray Values(const std::vector<RecordValue>& values);
std::vector<RecordValue> ValuesFrom(const QByteArray& json);

QByteArray Readings(const std::vector<HandoverReading>& readings);
std::vector<HandoverReading> ReadingsFrom(const QByteArray& json);

// Null (no column value) when the registers were not read.
std::optional<QByteArray> Registers(const std::optional<ProbeRegisters>& words);
std::optional<ProbeRegisters> RegistersFrom(const QByteArray& json);

QByteArray Ranges(const std::vector<RangeWarning>& ranges);
std::vector<RangeWarning> RangesFrom(const QByteArray& json);

QByteArray Checks(const std::vector<CheckResult>& checks);
std::vector<CheckResult> ChecksFrom(const QByteArray& json);

QByteArray Calibrations(const std::vector<CalibrationRecord>& calibrations);
std::vector<CalibrationRecord> CalibrationsFrom(const QByteArray& json);

} // namespace RecordColumns
