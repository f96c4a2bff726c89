#pragma once

#include "CommissioningRecord.h"
#include "ModuleFields.h"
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

// Each channel's reading among `values` against its set type's ranges,
// where both were read and the sensor is not open.
std::vector<RangeWarning> RangeWarningsOf(const std::vector<FieldUpdate>& values);
