#pragma once

#include "TrendModel.h"

#include <QStringList>
#include <optional>

// The time spans a technician can look at.
enum class TrendSpan { Minutes1, Minutes5, Minutes15, Minutes60, Everything };

// "1 分钟" ... "60 分钟", "全部", in the order of TrendSpan.
QStringList TrendSpanNames();

// Over the readings of one series in the visible span. Temperatures in tenths.
struct SeriesStats {
    // The last reading in the span, kSensorBreak when that was an open sensor.
    std::optional<std::int16_t> current;
    // Over the readings that are not sensor breaks.
    qsizetype count = 0;
    std::int16_t minimum = 0;
    std::int16_t maximum = 0;
    double mean = 0;
    int Spread() const { return maximum - minimum; }
    // "稳定": the last 60 s up to the current reading stayed within ±0.1 ℃ of it.
    bool stable = false;
};

// The window's view of the model: which span it shows, and whether the view
// is frozen ("暂停") while readings go on arriving.
class TrendView {
public:
    // How long a reading must hold within kStableBandTenths to count as
    // settled: what a technician waits for before setting an offset.
    static constexpr qint64 kStableMs = 60'000;
    static constexpr int kStableBandTenths = 1;

    explicit TrendView(const TrendModel& model) : model_(model) {}

    void SetSpan(TrendSpan span) { span_ = span; }
    TrendSpan Span() const { return span_; }

    // Pausing keeps the view's end where it is; newer readings lie beyond it.
    void SetPaused(bool paused);
    bool Paused() const { return frozenEndMs_.has_value(); }

    // The time shown: the span up to the latest reading (or the frozen end),
    // or everything from the first reading. Nothing while there is no reading.
    std::optional<TimeRange> Range() const;
    SeriesStats Stats(TrendSeries series) const;

private:
    std::optional<qint64> EndMs() const;

    const TrendModel& model_;
    TrendSpan span_ = TrendSpan::Minutes5;
    std::optional<qint64> frozenEndMs_;
};

// Whether the readings of `series` up to index `last` held within the band
// around readings[last] for kStableMs. The value at the start of those 60 s
// is the reading at or before it, so a series younger than 60 s is not
// settled yet; a sensor break in between unsettles it.
bool HeldSteady(const ReadingSeries& series, qsizetype last);

// The reading shown at `timeMs`: the last at or before it, within `range`.
std::optional<TrendPoint> ReadingAt(const ReadingSeries& series, const TimeRange& range,
                                    qint64 timeMs);
