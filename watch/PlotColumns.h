#pragma once

#include "ThermocoupleKind.h"
#include "TrendModel.h"

#include <optional>
#include <vector>

// One pixel column of a curve: what the readings that fall into it span.
// Drawing a vertical stroke from minimum to maximum and joining each column's
// first reading to the previous column's last shows exactly the curve a
// stroke per reading would, at a cost bound by the plot's width.
struct PlotColumn {
    int column = 0;
    // Over the readings that are not sensor breaks; absent when all were.
    std::optional<std::int16_t> minimum, maximum, first, last;
    // A sensor break fell into this column: the curve is cut, with a marker.
    bool hasBreak = false;
    // `first` continues the curve from the previous column (or from the
    // reading before the range): no break lies between them.
    bool joinsPrevious = false;

    bool operator==(const PlotColumn&) const = default;
};

struct PlotCurve {
    std::vector<PlotColumn> columns; // ascending, only those with readings
    // The reading just before the range, that the curve comes in from at
    // the left edge; absent when there is none or it is a sensor break. (At
    // the right edge the range ends at the latest reading, or at the end a
    // pause froze: what came after stays out of the picture.)
    std::optional<TrendPoint> before;
};

// Reduces the readings of `series` in `range` to `columns` pixel columns;
// column c holds the times [from + c·len/columns, from + (c+1)·len/columns).
PlotCurve DecimateToColumns(const ReadingSeries& series, const TimeRange& range, int columns);

// Where the curve lies outside `span` (℃): columns [from, to), each run
// from a column with a reading outside up to the next column whose readings
// all lie inside, or up to the curve's last column and one past it.
struct ColumnRun {
    int from;
    int to;

    bool operator==(const ColumnRun&) const = default;
};
std::vector<ColumnRun> RunsOutside(const PlotCurve& curve, Thermo::Span span);

// A Y axis that shows the data: a tick step of 1, 2 or 5 times a power of
// ten and bounds on whole steps around [lowC, highC]. A flat curve gets a
// band of ±0.5 ℃ around it.
struct AxisScale {
    double low = 0;
    double high = 1;
    double step = 1;
};
AxisScale NiceAxis(double lowC, double highC, int maxTicks);
