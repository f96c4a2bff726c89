#pragma once

#include "PlotColumns.h"
#include "TrendView.h"

#include <QWidget>
#include <array>
#include <optional>

// The trend's plot, drawn with QPainter: a curve per series reduced to one
// stroke per pixel column, a Y axis in ℃ scaled to what is visible, a time
// axis, a legend, a marker where a sensor break cuts a curve and a shaded
// column where a channel reads outside its type's working range. Hovering
// shows the time and the values under the pointer, and any range they leave.
class TrendPlot : public QWidget {
    Q_OBJECT
public:
    TrendPlot(const TrendModel& model, const TrendView& view, QWidget* parent = nullptr);

    static QColor SeriesColor(TrendSeries series);
    // The shading of a channel's columns outside its type's working range.
    static QColor OutsideColor(TrendSeries series);
    // What the tooltip says for the pointer at `x` (widget coordinates);
    // empty where no reading is shown.
    QString TextAt(int x) const;
    // The plot as shown, for "保存图片…".
    QImage Image();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Frame {
        QRect area;      // the plot area inside the axes
        TimeRange range; // the times across it
    };
    std::optional<Frame> CurrentFrame() const;
    // The curves reduced to the area's columns; worked out again only when
    // readings, the range or the width changed.
    const std::array<PlotCurve, kTrendSeriesCount>& Curves(const Frame& frame);

    void DrawLegend(QPainter& p, const QRect& band) const;
    void DrawTimeAxis(QPainter& p, const Frame& frame) const;
    void DrawCurve(QPainter& p, const Frame& frame, const PlotCurve& curve, TrendSeries series,
                   const AxisScale& scale) const;

    const TrendModel& model_;
    const TrendView& view_;
    quint64 generation_ = 0;
    struct CacheKey {
        quint64 generation;
        TimeRange range;
        QRect area;
        bool operator==(const CacheKey&) const = default;
    };
    std::optional<CacheKey> cacheKey_;
    std::array<PlotCurve, kTrendSeriesCount> curves_;
    std::optional<int> hoverX_;
};
