#pragma once

#include "ModuleFields.h"
#include "Setting.h"

#include <optional>
#include <vector>

// A profile against the module: which settings it already holds. The
// module's setting memory wears, so a value it holds is never written again.

// The module's value of `field` among `values`, if it was read.
std::optional<FieldUpdate> ValueOf(Field field, const std::vector<FieldUpdate>& values);

// The module holds what the setting would write; a field not read does not.
bool Holds(const Setting& setting, const std::vector<FieldUpdate>& values);

// The settings the module does not hold, in the order given (the baud rate last).
std::vector<Setting> Differing(const std::vector<Setting>& settings,
                               const std::vector<FieldUpdate>& values);
