/*
 * Compares a profile's settings with values read from the module, field by field. A setting counts
 * as held only if its field was read and the value read equals the value it would write.
 */
#include "ProfileCompare.h"

#include <algorithm>

// If the same field appears more than once, the first value found wins.
std::optional<FieldUpdate> ValueOf(Field field, const std::vector<FieldUpdate>& values) {
    const auto found = std::find_if(values.begin(), values.end(),
                                    [&](const FieldUpdate& v) { return v.field == field; });
    if (found == values.end())
        return std::nullopt;
    return *found;
}

bool Holds(const Setting& setting, const std::vector<FieldUpdate>& values) {
    const auto value = ValueOf(setting.field, values);
    return value && value->value == setting.expected;
}

std::vector<Setting> Differing(const std::vector<Setting>& settings,
                               const std::vector<FieldUpdate>& values) {
    std::vector<Setting> differing;
    std::copy_if(settings.begin(), settings.end(), std::back_inserter(differing),
                 [&](const Setting& setting) { return !Holds(setting, values); });
    return differing;
}
