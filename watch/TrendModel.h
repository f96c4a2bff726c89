#pragma once

#include "ReadingSeries.h"
#include "ThermocoupleKind.h"

#include <QObject>
#include <QString>
#include <array>
#include <optional>

// The three curves of the trend, in the order of the CSV columns.
enum class TrendSeries { Ch1, Ch2, Module };
constexpr int kTrendSeriesCount = 3;
constexpr std::array<TrendSeries, kTrendSeriesCount> kAllTrendSeries{
    TrendSeries::Ch1, TrendSeries::Ch2, TrendSeries::Module};

constexpr int SeriesIndex(TrendSeries series) {
    return static_cast<int>(series);
}

// A closed interval of time, in milliseconds since the epoch.
struct TimeRange {
    qint64 fromMs = 0;
    qint64 toMs = 0;

    qint64 Length() const { return toMs - fromMs; }
    bool Contains(qint64 timeMs) const { return timeMs >= fromMs && timeMs <= toMs; }
    bool operator==(const TimeRange&) const = default;
};

// The readings of the three series, in the order of TrendSeries. A copy is
// cheap and may be read on another thread while the model goes on.
using TrendReadings = std::array<ReadingSeries, kTrendSeriesCount>;

// Every reading of a session for channel 1, channel 2 and the module
// temperature, and each channel's thermocouple type once it is known.
class TrendModel : public QObject {
    Q_OBJECT
public:
    // At one reading a second, 2,500,000 readings are 29 days; the three
    // series then hold 75 MB.
    static constexpr qsizetype kMaxReadingsPerSeries = 2'500'000;

    explicit TrendModel(qsizetype maxReadingsPerSeries = kMaxReadingsPerSeries,
                        QObject* parent = nullptr);

    // A reading in tenths of a degree; kSensorBreak for an open sensor.
    void Add(TrendSeries series, qint64 timeMs, std::int16_t tenths);
    // Starts anew: no readings. The thermocouple types stay, as the module does.
    void Clear();

    const ReadingSeries& Series(TrendSeries series) const;
    const TrendReadings& Readings() const { return series_; }
    bool IsEmpty() const;
    // From the first to the last reading of any series.
    std::optional<TimeRange> Extent() const;

    // Type code 0..7 (K J R S T E B N) of channel 1 or 2; anything else
    // forgets it.
    void SetThermocoupleType(TrendSeries channel, int typeCode);
    // The channel's type once known; nullopt for the module temperature.
    std::optional<Thermo::Type> TypeOf(TrendSeries series) const;
    // "通道1 (K型)" once the type is known, else "通道1"; "模块温度".
    QString LegendName(TrendSeries series) const;
    // The name alone, as the CSV header and the tooltip use it.
    static QString SeriesName(TrendSeries series);

signals:
    // Readings came or went.
    void Changed();
    // A legend name changed.
    void LegendChanged();

private:
    TrendReadings series_;
    std::array<std::optional<Thermo::Type>, 2> types_;
};
