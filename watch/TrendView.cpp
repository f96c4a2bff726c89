/*
 * Works out what the trend view shows from the model: Range gives the visible time window from the
 * model's extent, the chosen span and an end frozen while paused. Stats sums up one series inside
 * that window. HeldSteady tells whether a reading stayed within a band for kStableMs before a
 * given index. ReadingAt finds the reading shown at a time within a window.
 */
#include "TrendView.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

// Everything has no fixed length; Range handles it before this value would be used.
qint64 SpanMs(TrendSpan span) {
    switch (span) {
    case TrendSpan::Minutes1:
        return 60'000;
    case TrendSpan::Minutes5:
        return 5 * 60'000;
    case TrendSpan::Minutes15:
        return 15 * 60'000;
    case TrendSpan::Minutes60:
        return 60 * 60'000;
    case TrendSpan::Everything:
        break;
    }
    return 0;
}

} // namespace

QStringList TrendSpanNames() {
    return {QStringLiteral("1 分钟"), QStringLiteral("5 分钟"), QStringLiteral("15 分钟"),
            QStringLiteral("60 分钟"), QStringLiteral("全部")};
}

void TrendView::SetPaused(bool paused) {
    if (!paused) {
        frozenEndMs_.reset();
        return;
    }
    // Pausing an empty view freezes it empty: every reading lies beyond.
    if (!frozenEndMs_)
        frozenEndMs_ = EndMs().value_or(std::numeric_limits<qint64>::min());
}

std::optional<qint64> TrendView::EndMs() const {
    const std::optional<TimeRange> extent = model_.Extent();
    if (!extent)
        return std::nullopt;
    return extent->toMs;
}

std::optional<TimeRange> TrendView::Range() const {
    const std::optional<TimeRange> extent = model_.Extent();
    if (!extent)
        return std::nullopt;
    qint64 end = extent->toMs;
    if (frozenEndMs_) {
        if (*frozenEndMs_ < extent->fromMs)
            return std::nullopt; // paused before the first reading, or cleared since
        // New readings after the freeze point stay out of view, because the end is capped at that
        // point.
        end = std::min(end, *frozenEndMs_);
    }
    if (span_ == TrendSpan::Everything)
        return TimeRange{extent->fromMs, end};
    // The window ends at the last reading shown and may start before the first reading, e.g. end
    // 600000 with 1 minute gives 540000 to 600000.
    return TimeRange{end - SpanMs(span_), end};
}

SeriesStats TrendView::Stats(TrendSeries which) const {
    SeriesStats stats;
    const std::optional<TimeRange> range = Range();
    const ReadingSeries& series = model_.Series(which);
    if (!range)
        return stats;
    const qsizetype first = series.FirstAtOrAfter(range->fromMs);
    const qsizetype last = series.LastAtOrBefore(range->toMs);
    // No reading lies in the window.
    if (last < first)
        return stats;
    // current is the last reading in the window even when it is a sensor break, while breaks are
    // left out of minimum, maximum, mean and count.
    stats.current = series.At(last).tenths;
    qint64 sum = 0;
    for (qsizetype i = first; i <= last; ++i) {
        const std::int16_t v = series.At(i).tenths;
        if (v == kSensorBreak)
            continue;
        // The first valid reading seeds both minimum and maximum.
        stats.minimum = stats.count ? std::min(stats.minimum, v) : v;
        stats.maximum = stats.count ? std::max(stats.maximum, v) : v;
        sum += v;
        ++stats.count;
    }
    if (stats.count)
        stats.mean = static_cast<double>(sum) / static_cast<double>(stats.count);
    // Steadiness is judged at the last reading in the window, not the latest one in the series.
    stats.stable = HeldSteady(series, last);
    return stats;
}

// Finds the last reading at least kStableMs older than the one at last. Every reading from there
// up to last must be valid and within kStableBandTenths of it. A series shorter than kStableMs, or
// a break at last, is not steady.
bool HeldSteady(const ReadingSeries& series, qsizetype last) {
    if (last < 0 || last >= series.Size())
        return false;
    const TrendPoint now = series.At(last);
    const qsizetype start = series.LastAtOrBefore(now.timeMs - TrendView::kStableMs);
    if (start < 0 || now.IsBreak())
        return false;
    for (qsizetype i = start; i < last; ++i) {
        const std::int16_t v = series.At(i).tenths;
        if (v == kSensorBreak || std::abs(v - now.tenths) > TrendView::kStableBandTenths)
            return false;
    }
    return true;
}

std::optional<TrendPoint> ReadingAt(const ReadingSeries& series, const TimeRange& range,
                                    qint64 timeMs) {
    // The time is capped at the window's end, so a point past the end shows the last reading in
    // view, and a reading older than the window's start gives nothing.
    const qsizetype i = series.LastAtOrBefore(std::min(timeMs, range.toMs));
    if (i < 0 || series.At(i).timeMs < range.fromMs)
        return std::nullopt;
    return series.At(i);
}
