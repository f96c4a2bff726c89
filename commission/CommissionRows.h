#pragma once

#include "ModuleFields.h"
#include "Setting.h"

#include <QString>
#include <vector>

// How a row of "配置与记录" stands: against the profile ("相同", "不同"),
// or, for a value the last write sent, as it read back ("一致", "不一致").
enum class RowState { None, Same, Differs, Agrees, Disagrees };
QString RowStateText(RowState state);

struct CommissionRow {
    Field field;
    QString module;  // the module's value as read; empty when not read
    QString profile; // the profile's value; empty when it names none
    RowState state = RowState::None;
};

// One row per field of the table, in its order. `written`: what the last
// write sent, judged by what `module` read back afterwards.
std::vector<CommissionRow> CommissionRows(const std::vector<FieldUpdate>& module,
                                          const std::vector<Setting>& profile,
                                          const std::vector<Setting>& written);

// "写入 2 项, 未改动 4 项": the module's setting memory wears, so what it
// already held is told as left alone.
QString WriteCountText(int written, int unchanged);
