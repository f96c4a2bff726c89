/*
 * Keeps one ReadingSeries per TrendSeries, indexed by SeriesIndex, and a thermocouple type for
 * each of the two channels. Add and Clear emit Changed. A type change emits LegendChanged only
 * when the stored type really differs. Extent joins the spans of the series that hold readings.
 */
#include "TrendModel.h"

#include <algorithm>

TrendModel::TrendModel(qsizetype maxReadingsPerSeries, QObject* parent)
    : QObject(parent), series_{ReadingSeries(maxReadingsPerSeries),
                               ReadingSeries(maxReadingsPerSeries),
                               ReadingSeries(maxReadingsPerSeries)} {}

void TrendModel::Add(TrendSeries series, qint64 timeMs, std::int16_t tenths) {
    // SeriesIndex gives Ch1 0, Ch2 1 and Module 2, the slots of series_.
    series_[static_cast<std::size_t>(SeriesIndex(series))].Append(timeMs, tenths);
    emit Changed();
}

void TrendModel::Clear() {
    for (ReadingSeries& series : series_)
        series.Clear();
    emit Changed();
}

const ReadingSeries& TrendModel::Series(TrendSeries series) const {
    return series_[static_cast<std::size_t>(SeriesIndex(series))];
}

bool TrendModel::IsEmpty() const {
    return std::all_of(series_.begin(), series_.end(),
                       [](const ReadingSeries& s) { return s.IsEmpty(); });
}

std::optional<TimeRange> TrendModel::Extent() const {
    std::optional<TimeRange> extent;
    for (const ReadingSeries& s : series_) {
        if (s.IsEmpty())
            continue;
        // A series' ends are taken from its first and last readings. E.g. Ch1 from 1000 to 5000
        // and Module from 3000 to 8000 give 1000 to 8000.
        const TimeRange own{s.At(0).timeMs, s.Last().timeMs};
        extent = extent ? TimeRange{std::min(extent->fromMs, own.fromMs),
                                    std::max(extent->toMs, own.toMs)}
                        : own;
    }
    return extent;
}

void TrendModel::SetThermocoupleType(TrendSeries channel, int typeCode) {
    // types_ has slots for Ch1 and Ch2 only, so the module must not reach the index below.
    if (channel == TrendSeries::Module)
        return;
    std::optional<Thermo::Type>& type = types_[static_cast<std::size_t>(SeriesIndex(channel))];
    const std::optional<Thermo::Type> next = Thermo::TypeOfCode(typeCode);
    // Two nullopts compare equal too, so forgetting an unknown type again emits nothing.
    if (next == type)
        return;
    type = next;
    emit LegendChanged();
}

std::optional<Thermo::Type> TrendModel::TypeOf(TrendSeries series) const {
    if (series == TrendSeries::Module)
        return std::nullopt;
    return types_[static_cast<std::size_t>(SeriesIndex(series))];
}

QString TrendModel::SeriesName(TrendSeries series) {
    switch (series) {
    case TrendSeries::Ch1:
        return QStringLiteral("通道1");
    case TrendSeries::Ch2:
        return QStringLiteral("通道2");
    // Module falls through to the return after the switch, which also covers any value outside the
    // enum.
    case TrendSeries::Module:
        break;
    }
    return QStringLiteral("模块温度");
}

QString TrendModel::LegendName(TrendSeries series) const {
    const std::optional<Thermo::Type> type = TypeOf(series);
    return type ? QStringLiteral("%1 (%2型)").arg(SeriesName(series), Thermo::LetterOf(*type))
                : SeriesName(series);
}
