/*
 * Builds the rows of "配置与记录": one row per field of FieldTable(), with the module's read value, the
 * profile's expected text and a state, plus the display texts for that state and for the write
 * count.
 */
#include "CommissionRows.h"

#include "ProfileCompare.h"

#include <algorithm>

namespace {

// Returns the first setting for the field, so a later duplicate is never seen, and null when the
// list names the field nowhere.
const Setting* SettingOf(Field field, const std::vector<Setting>& settings) {
    const auto found = std::find_if(settings.begin(), settings.end(),
                                    [&](const Setting& s) { return s.field == field; });
    return found == settings.end() ? nullptr : &*found;
}

} // namespace

QString RowStateText(RowState state) {
    switch (state) {
    case RowState::Same:
        return QStringLiteral("相同");
    case RowState::Differs:
        return QStringLiteral("不同");
    case RowState::Agrees:
        return QStringLiteral("一致");
    case RowState::Disagrees:
        return QStringLiteral("不一致");
    case RowState::None:
        break;
    }
    // None, or any value outside the enum, shows as an empty cell.
    return QString();
}

std::vector<CommissionRow> CommissionRows(const std::vector<FieldUpdate>& module,
                                          const std::vector<Setting>& profile,
                                          const std::vector<Setting>& written) {
    std::vector<CommissionRow> rows;
    for (const FieldFacts& facts : FieldTable()) {
        CommissionRow row{facts.field, {}, {}, RowState::None};
        if (const auto value = ValueOf(facts.field, module))
            row.module = FieldText(*value);
        const Setting* wanted = SettingOf(facts.field, profile);
        if (wanted) {
            row.profile = wanted->ExpectedText();
            row.state = Holds(*wanted, module) ? RowState::Same : RowState::Differs;
        }
        // A setting the last write sent overrides the profile comparison, so a field that is both
        // in the profile and written shows "一致" or "不一致", never "相同" or "不同".
        if (const Setting* sent = SettingOf(facts.field, written))
            row.state = Holds(*sent, module) ? RowState::Agrees : RowState::Disagrees;
        rows.push_back(row);
    }
    return rows;
}

QString WriteCountText(int written, int unchanged) {
    return QStringLiteral("写入 %1 项, 未改动 %2 项").arg(written).arg(unchanged);
}
