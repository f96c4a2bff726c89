#include "FieldFeed.h"

#include "ReplyDecoder.h" // kErrorText

#include <QRegularExpression>

std::optional<std::int16_t> ReadingOfFieldText(const QString& text) {
    if (text == kErrorText)
        return kSensorBreak;
    // The decimal text of the fields: "-1.5", "25", "0.5"; never "25.0" or "-0".
    static const QRegularExpression decimal(
        QStringLiteral("^(-?)(0|[1-9][0-9]{0,3})(?:\\.([1-9]))?$"));
    const QRegularExpressionMatch m = decimal.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int magnitude =
        m.captured(2).toInt() * 10 + (m.hasCaptured(3) ? m.captured(3).toInt() : 0);
    const bool negative = !m.captured(1).isEmpty();
    if (negative && magnitude == 0)
        return std::nullopt;
    const int tenths = negative ? -magnitude : magnitude;
    if (tenths < -32768 || tenths > 32767)
        return std::nullopt;
    return static_cast<std::int16_t>(tenths);
}

void FeedTrend(TrendModel& model, const std::vector<FieldUpdate>& updates, qint64 timeMs) {
    for (const FieldUpdate& update : updates) {
        switch (update.field) {
        case Field::Ch1Temperature:
        case Field::Ch2Temperature:
        case Field::ModuleTemperature:
            if (const auto tenths = ReadingOfFieldText(update.text)) {
                const TrendSeries series = update.field == Field::Ch1Temperature ? TrendSeries::Ch1
                                           : update.field == Field::Ch2Temperature
                                               ? TrendSeries::Ch2
                                               : TrendSeries::Module;
                model.Add(series, timeMs, *tenths);
            }
            break;
        case Field::Ch1Type:
            model.SetThermocoupleType(TrendSeries::Ch1, update.listPosition);
            break;
        case Field::Ch2Type:
            model.SetThermocoupleType(TrendSeries::Ch2, update.listPosition);
            break;
        default:
            break;
        }
    }
}
