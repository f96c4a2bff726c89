#pragma once

#include "ModuleFields.h"
#include "TrendModel.h"

#include <QtGlobal>
#include <optional>
#include <vector>

// The trend takes its readings where the window takes its values: from the
// field updates of every decoded reply, polled or asked for by a button.

// The trend series a field's readings go to, if any.
std::optional<TrendSeries> SeriesOf(Field field);

// Adds the temperatures among `updates` to the model at `timeMs` (an open
// sensor as kSensorBreak), and the thermocouple types to its legend.
void FeedTrend(TrendModel& model, const std::vector<FieldUpdate>& updates, qint64 timeMs);
