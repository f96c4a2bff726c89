#pragma once

#include "ByteArray.h"
#include "CommissioningRecord.h"
#include "ModuleFields.h"
#include "ReadingSeries.h"
#include "Setting.h"

#include <QString>
#include <optional>
#include <vector>

// The module's values as a commissioning record keeps them: under the
// field table's JSON keys, so that a record reads like `read all --json`.

RecordValue RecordValueOf(const FieldUpdate& update);
std::vector<RecordValue> RecordValuesOf(const std::vector<FieldUpdate>& updates);
// What the setting wrote, as the value it should read back as.
RecordValue WrittenValueOf(const Setting& setting);
// The field a record's key names, if the table still has it.
std::optional<FieldUpdate> FieldUpdateOf(const RecordValue& value);

// How a record's value is named and shown: "通道1温度", "25.3", "K";
// a key the table no longer has is shown as it stands.
QString RecordLabel(const QString& key);
QString RecordText(const RecordValue& value);

// What one commissioning job found, wrote and left.
struct JobValues {
    std::vector<FieldUpdate> asFound;
    std::vector<Setting> written; // every setting sent, as it asked
    std::vector<FieldUpdate> asLeft;
    std::optional<ProbeRegisters> probe;
};
// Puts the job's values into `record`, and the station as left (as found
// where nothing was left read). The readings at hand-over are the caller's.
void PutJobValues(CommissioningRecord& record, const JobValues& job);

// The words of an answer to the probe (ProbeRequest(): registers
// 0000..0004), as the module sent them; nullopt for any other frame.
std::optional<ProbeRegisters> ProbeRegistersOf(const ByteArray& answer);

// The trend's verdict on a series at its last reading: "稳定" where it held
// for the 60 s before it, none while the series is younger than that.
TrendState TrendStateOf(const ReadingSeries& series);

// Each channel's reading among `values` against its set type's ranges,
// where both were read and the sensor is not open.
std::vector<RangeWarning> RangeWarningsOf(const std::vector<FieldUpdate>& values);
