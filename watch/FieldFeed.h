#pragma once

#include "ReplyDecoder.h"
#include "TrendModel.h"

#include <QString>
#include <optional>
#include <vector>

// The trend takes its readings where the window takes its values: from the
// field updates of every decoded reply, polled or asked for by a button.

// A temperature field's text back to tenths: "25.8" -> 258, "错误" ->
// kSensorBreak; the blank a read writes first, or any other text, is no reading.
std::optional<std::int16_t> ReadingOfFieldText(const QString& text);

// Adds the temperatures among `updates` to the model at `timeMs`, and the
// thermocouple types to its legend.
void FeedTrend(TrendModel& model, const std::vector<FieldUpdate>& updates, qint64 timeMs);
