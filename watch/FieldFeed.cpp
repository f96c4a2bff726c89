/*
 * Routes a reply's field updates to the trend. Temperature fields go to their series through
 * SeriesOf, and type fields set a channel's legend.
 */
#include "FieldFeed.h"

#include "ThermocoupleTypes.h"

std::optional<TrendSeries> SeriesOf(Field field) {
    switch (FactsOf(field).trend) {
    case TrendLine::Ch1:
        return TrendSeries::Ch1;
    case TrendLine::Ch2:
        return TrendSeries::Ch2;
    case TrendLine::Module:
        return TrendSeries::Module;
    case TrendLine::None:
        break;
    }
    return std::nullopt;
}

void FeedTrend(TrendModel& model, const std::vector<FieldUpdate>& updates, qint64 timeMs) {
    for (const FieldUpdate& update : updates) {
        if (const auto series = SeriesOf(update.field)) {
            const auto tenths = static_cast<std::int16_t>(update.value);
            // The open-sensor value is stored as kSensorBreak, which the plot treats as a cut in
            // the curve.
            model.Add(*series, timeMs, OpenSensor(update) ? kSensorBreak : tenths);
            continue;
        }
        // A type's code goes to its channel's legend, if the list holds it.
        const std::optional<int> code = ListPosition(update);
        if (!code || FactsOf(update.field).kind != FieldKind::Type)
            continue;
        // Any type field other than Ch1Type is taken for channel 2.
        model.SetThermocoupleType(
            update.field == Field::Ch1Type ? TrendSeries::Ch1 : TrendSeries::Ch2, *code);
    }
}
