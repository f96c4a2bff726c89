/*
 * Reduces one series' readings in a time range to pixel columns, each holding the extent, first
 * and last reading and whether a break fell in it. RunsOutside scans those columns for stretches
 * outside a span, and NiceAxis picks the Y bounds and tick step.
 */
#include "PlotColumns.h"

#include <algorithm>
#include <cmath>

namespace {

int ColumnOf(qint64 timeMs, const TimeRange& range, int columns) {
    // A zero-length range counts as 1 ms so the division stays defined. For a range 0..1000 ms
    // over 100 columns, 995 ms lands in column 99, and 1000 ms is clamped into 99 too.
    const qint64 length = std::max<qint64>(range.Length(), 1);
    const qint64 c = (timeMs - range.fromMs) * columns / length;
    return static_cast<int>(std::clamp<qint64>(c, 0, columns - 1));
}

void Take(PlotColumn& column, std::int16_t v) {
    column.minimum = column.minimum ? std::min(*column.minimum, v) : v;
    column.maximum = column.maximum ? std::max(*column.maximum, v) : v;
    if (!column.first)
        column.first = v;
    column.last = v;
}

} // namespace

std::vector<ColumnRun> RunsOutside(const PlotCurve& curve, Thermo::Span span) {
    std::vector<ColumnRun> runs;
    int from = -1; // where the run under way began; -1 for none
    for (const PlotColumn& c : curve.columns) {
        if (!c.minimum) // only breaks: the run, if any, goes on past them
            continue;
        // A column is outside when either its lowest or its highest reading leaves the span.
        const bool outside = !span.Contains(*c.minimum / 10.0) || !span.Contains(*c.maximum / 10.0);
        if (outside && from < 0)
            from = c.column;
        else if (!outside && from >= 0) {
            runs.push_back({from, c.column});
            from = -1;
        }
    }
    // A run still open at the end closes one past the last column with readings.
    if (from >= 0)
        runs.push_back({from, curve.columns.back().column + 1});
    return runs;
}

PlotCurve DecimateToColumns(const ReadingSeries& series, const TimeRange& range, int columns) {
    PlotCurve curve;
    if (columns <= 0 || series.IsEmpty())
        return curve;
    const qsizetype first = series.FirstAtOrAfter(range.fromMs);
    const qsizetype last = series.LastAtOrBefore(range.toMs);
    // Whether the curve is whole since the last reading that was not a break.
    bool whole = false;
    // A break before the range leaves `before` empty and the first column unjoined.
    if (first > 0 && !series.At(first - 1).IsBreak()) {
        curve.before = series.At(first - 1);
        whole = true;
    }
    for (qsizetype i = first; i <= last; ++i) {
        const TrendPoint p = series.At(i);
        const int c = ColumnOf(p.timeMs, range, columns);
        if (curve.columns.empty() || curve.columns.back().column != c)
            curve.columns.push_back(PlotColumn{c, {}, {}, {}, {}, false, false});
        PlotColumn& column = curve.columns.back();
        if (p.IsBreak()) {
            column.hasBreak = true;
            whole = false;
            continue;
        }
        // Only a column's first non-break reading sets this. It is false when a break came since
        // the last reading, in this column or an earlier one.
        if (!column.first)
            column.joinsPrevious = whole;
        Take(column, p.tenths);
        whole = true;
    }
    return curve;
}

AxisScale NiceAxis(double lowC, double highC, int maxTicks) {
    if (highC < lowC)
        std::swap(lowC, highC);
    if (highC - lowC < 1.0) {
        const double mid = (lowC + highC) / 2;
        lowC = mid - 0.5;
        highC = mid + 0.5;
    }
    maxTicks = std::max(maxTicks, 2);
    // For example, 20..27 ℃ with 5 ticks gives rough 1.75, power 1, step 2 and bounds 20..28. A
    // flat 25 ℃ becomes 24.5..25.5 with step 0.5.
    const double rough = (highC - lowC) / (maxTicks - 1);
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power * 10;
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power >= rough) {
            step = m * power;
            break;
        }
    }
    AxisScale scale;
    scale.step = step;
    scale.low = std::floor(lowC / step) * step;
    scale.high = std::ceil(highC / step) * step;
    if (scale.high - scale.low < step)
        scale.high = scale.low + step;
    return scale;
}
