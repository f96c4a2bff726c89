/*
 * Paints the trend from a frame: the area inside the margins and the view's time range, stretched
 * to at least a minute. Each series is reduced to pixel columns, cached under the model's
 * generation, the range and the area. The Y scale is taken from those columns, then grid, axes,
 * shading, curves, hover line and pause notice are drawn in that order. The model's Changed signal
 * bumps the generation so the next paint reduces again; LegendChanged only repaints. Tooltips come
 * from TextAt, which works from the same frame.
 */
#include "TrendPlot.h"

#include "Encodings.h"
#include "Fonts.h"
#include "ReplyDecoder.h" // kErrorText
#include "TypeFacts.h"

#include <QDateTime>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace {

// The plot area is the widget less these margins: the legend sits in the top band, the Y labels in
// the left, the time labels in the bottom.
constexpr int kLeftMargin = 56;
constexpr int kRightMargin = 12;
constexpr int kTopMargin = 26;
constexpr int kBottomMargin = 24;
constexpr int kMarkerHalf = 4;
constexpr int kCurvePen = 2;
// A view shorter than this (everything, early on) is drawn as this long.
constexpr qint64 kShortestViewMs = 60'000;

double Degrees(std::int16_t tenths) {
    return tenths / 10.0;
}

QString Clock(qint64 timeMs, const QString& format) {
    return QDateTime::fromMSecsSinceEpoch(timeMs).toString(format);
}

// A round time step that leaves at least `minPx` between labels.
qint64 TimeStep(qint64 lengthMs, int widthPx, int minPx) {
    static constexpr qint64 kSteps[]{1'000,      2'000,      5'000,     10'000,    15'000,
                                     30'000,     60'000,     120'000,   300'000,   600'000,
                                     900'000,    1'800'000,  3'600'000, 7'200'000, 10'800'000,
                                     21'600'000, 43'200'000, 86'400'000};
    // For a 600 000 ms view 400 px wide at 80 px a label: 1 s gives 600 × 80, too wide, and so on
    // up to 2 min, where 5 × 80 = 400 fits.
    for (const qint64 step : kSteps)
        if (lengthMs / step * minPx <= widthPx)
            return step;
    // Nothing fits: one label a day, however crowded.
    return kSteps[std::size(kSteps) - 1];
}

// The sensor-break marker: a cross in the current pen.
void DrawCross(QPainter& p, const QPointF& m) {
    p.drawLine(m + QPointF(-kMarkerHalf, -kMarkerHalf), m + QPointF(kMarkerHalf, kMarkerHalf));
    p.drawLine(m + QPointF(-kMarkerHalf, kMarkerHalf), m + QPointF(kMarkerHalf, -kMarkerHalf));
}

} // namespace

TrendPlot::TrendPlot(const TrendModel& model, const TrendView& view, QWidget* parent)
    : QWidget(parent), model_(model), view_(view) {
    setObjectName(QStringLiteral("plot"));
    setMouseTracking(true);
    setMinimumSize(360, 200);
    setFont(SongTi(9));
    // A new generation makes the next paint's cache key differ, so the curves are reduced again; a
    // legend change leaves the readings and the cache as they are.
    connect(&model_, &TrendModel::Changed, this, [this] {
        ++generation_;
        update();
    });
    connect(&model_, &TrendModel::LegendChanged, this, qOverload<>(&QWidget::update));
}

QColor TrendPlot::OutsideColor(TrendSeries series) {
    QColor tint = SeriesColor(series);
    // 48 of 255, so the shading under the curves stays faint.
    tint.setAlpha(48);
    return tint;
}

QColor TrendPlot::SeriesColor(TrendSeries series) {
    switch (series) {
    case TrendSeries::Ch1:
        return QColor(0, 70, 200);
    case TrendSeries::Ch2:
        return QColor(200, 40, 0);
    case TrendSeries::Module:
        break;
    }
    // Module, and any other value, is green.
    return QColor(0, 130, 60);
}

// Null when the view has no range or the area is under 2 px either way; paintEvent then shows the
// placeholder and TextAt returns empty.
std::optional<TrendPlot::Frame> TrendPlot::CurrentFrame() const {
    const std::optional<TimeRange> range = view_.Range();
    if (!range)
        return std::nullopt;
    Frame frame{rect().adjusted(kLeftMargin, kTopMargin, -kRightMargin, -kBottomMargin), *range};
    // A short range grows backwards so the newest reading stays at the right edge: readings from 0
    // to 10 000 ms are drawn from -50 000 to 10 000.
    if (frame.range.Length() < kShortestViewMs)
        frame.range.fromMs = frame.range.toMs - kShortestViewMs;
    if (frame.area.width() < 2 || frame.area.height() < 2)
        return std::nullopt;
    return frame;
}

// Any change in generation, range or area reduces every series again; the returned reference stays
// valid until the next call.
const std::array<PlotCurve, kTrendSeriesCount>& TrendPlot::Curves(const Frame& frame) {
    const CacheKey key{generation_, frame.range, frame.area};
    if (cacheKey_ != key) {
        for (const TrendSeries s : kAllTrendSeries)
            curves_[static_cast<std::size_t>(SeriesIndex(s))] =
                DecimateToColumns(model_.Series(s), frame.range, frame.area.width());
        cacheKey_ = key;
    }
    return curves_;
}

void TrendPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    // The legend is drawn even when there is nothing to plot.
    DrawLegend(p, QRect(kLeftMargin, 0, width() - kLeftMargin - kRightMargin, kTopMargin));
    const std::optional<Frame> frame = CurrentFrame();
    if (!frame) {
        p.setPen(Qt::darkGray);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("暂无读数"));
        return;
    }
    const auto& curves = Curves(*frame);

    // The Y axis spans the readings in view; the one the curve comes in
    // from at the left edge counts only when there is nothing else.
    std::optional<std::pair<std::int16_t, std::int16_t>> bounds;
    auto widen = [&bounds](std::int16_t low, std::int16_t high) {
        bounds = bounds ? std::pair{std::min(bounds->first, low), std::max(bounds->second, high)}
                        : std::pair{low, high};
    };
    for (const PlotCurve& curve : curves)
        for (const PlotColumn& c : curve.columns)
            if (c.minimum)
                widen(*c.minimum, *c.maximum);
    if (!bounds)
        for (const PlotCurve& curve : curves)
            if (curve.before)
                widen(curve.before->tenths, curve.before->tenths);
    // About one tick per 28 px of height, at least 2; with no readings at all the axis runs 0 to 1
    // in steps of 0.5.
    const AxisScale scale = bounds ? NiceAxis(Degrees(bounds->first), Degrees(bounds->second),
                                              std::max(2, frame->area.height() / 28))
                                   : AxisScale{0, 1, 0.5};

    // Grid and Y labels.
    const QRect& a = frame->area;
    const auto yOf = [&](double c) {
        return a.bottom() - (c - scale.low) / (scale.high - scale.low) * a.height();
    };
    // Steps under a degree get one decimal, whole steps none.
    const int decimals = scale.step < 1 ? 1 : 0;
    // The half-step slack keeps floating-point drift from dropping the top line.
    for (double c = scale.low; c <= scale.high + scale.step / 2; c += scale.step) {
        const int y = static_cast<int>(std::lround(yOf(c)));
        p.setPen(QColor(225, 225, 225));
        p.drawLine(a.left(), y, a.right(), y);
        p.setPen(Qt::black);
        p.drawText(QRect(0, y - 8, kLeftMargin - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(c, 'f', decimals));
    }
    DrawTimeAxis(p, *frame);
    p.setPen(Qt::black);
    p.drawText(QRect(2, 2, kLeftMargin, kTopMargin - 4), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("℃"));
    // Shrunk by one so the right and bottom edges fall inside the area.
    p.drawRect(a.adjusted(0, 0, -1, -1));

    p.save();
    // Shading, curves and hover line stay inside the axes; restore() lifts the clip before the
    // pause notice.
    p.setClipRect(a);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Under the curves: where a channel reads outside its type's working range.
    for (const TrendSeries s : kAllTrendSeries)
        if (const auto type = model_.TypeOf(s))
            for (const ColumnRun& run : RunsOutside(
                     curves[static_cast<std::size_t>(SeriesIndex(s))], Thermo::WorkingRange(*type)))
                p.fillRect(a.left() + run.from, a.top(), run.to - run.from, a.height(),
                           OutsideColor(s));
    for (const TrendSeries s : kAllTrendSeries)
        DrawCurve(p, *frame, curves[static_cast<std::size_t>(SeriesIndex(s))], s, scale);
    // Only x is tested: the centre's y is always inside the area.
    if (hoverX_ && a.contains(*hoverX_, a.center().y())) {
        p.setPen(QPen(Qt::gray, 1, Qt::DashLine));
        p.drawLine(*hoverX_, a.top(), *hoverX_, a.bottom());
    }
    p.restore();

    if (view_.Paused()) {
        p.setPen(QColor(160, 0, 0));
        p.drawText(a.adjusted(0, 4, -6, 0), Qt::AlignRight | Qt::AlignTop,
                   QStringLiteral("已暂停"));
    }
}

// Each entry moves x on by 22 px of line and gap, the name's width and 24 px: a 40 px name puts
// the next entry 86 px further.
void TrendPlot::DrawLegend(QPainter& p, const QRect& band) const {
    int x = band.left();
    const QFontMetrics metrics(font());
    for (const TrendSeries s : kAllTrendSeries) {
        const QString name = model_.LegendName(s);
        p.setPen(QPen(SeriesColor(s), 2));
        p.drawLine(x, band.center().y(), x + 18, band.center().y());
        p.setPen(Qt::black);
        p.drawText(QRect(x + 22, band.top(), metrics.horizontalAdvance(name) + 4, band.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, name);
        x += 22 + metrics.horizontalAdvance(name) + 24;
    }
    // The break marker and the shading, once, so the technician knows what they mean.
    p.setPen(QPen(Qt::black, 1.5));
    DrawCross(p, QPointF(x + 6, band.center().y()));
    const QString breakText = QStringLiteral("传感器断线");
    p.drawText(QRect(x + 16, band.top(), band.right() - x - 16, band.height()),
               Qt::AlignLeft | Qt::AlignVCenter, breakText);
    x += 16 + metrics.horizontalAdvance(breakText) + 24;
    // The shading sample uses Ch1's tint for every channel.
    p.fillRect(QRect(x, band.center().y() - 6, 12, 12), OutsideColor(TrendSeries::Ch1));
    p.drawText(QRect(x + 16, band.top(), band.right() - x - 16, band.height()),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("超出工作范围"));
}

void TrendPlot::DrawTimeAxis(QPainter& p, const Frame& frame) const {
    const QRect& a = frame.area;
    const qint64 length = frame.range.Length();
    const qint64 step = TimeStep(length, a.width(), 80);
    const QString format = step < 60'000 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm");
    // Ticks on whole local steps: shift by the local offset of the range start.
    const qint64 offset =
        QDateTime::fromMSecsSinceEpoch(frame.range.fromMs).offsetFromUtc() * 1000LL;
    // First tick strictly after fromMs on a whole local step: UTC+8 (offset 28 800 000), step 60
    // 000, fromMs 90 000 gives (28 890 000 / 60 000 + 1) × 60 000 − 28 800 000 = 120 000.
    qint64 t = ((frame.range.fromMs + offset) / step + 1) * step - offset;
    for (; t <= frame.range.toMs; t += step) {
        // x is linear in time across the width, the same mapping TextAt inverts.
        const int x = a.left() + static_cast<int>((t - frame.range.fromMs) * a.width() / length);
        p.setPen(QColor(225, 225, 225));
        p.drawLine(x, a.top(), x, a.bottom());
        p.setPen(Qt::black);
        p.drawLine(x, a.bottom(), x, a.bottom() + 3);
        p.drawText(QRect(x - 40, a.bottom() + 4, 80, kBottomMargin - 4),
                   Qt::AlignHCenter | Qt::AlignTop, Clock(t, format));
    }
}

void TrendPlot::DrawCurve(QPainter& p, const Frame& frame, const PlotCurve& curve,
                          TrendSeries series, const AxisScale& scale) const {
    const QRect& a = frame.area;
    const double length = static_cast<double>(frame.range.Length());
    const auto xOfTime = [&](qint64 t) {
        return a.left() + (static_cast<double>(t - frame.range.fromMs)) * a.width() / length;
    };
    const auto yOf = [&](std::int16_t tenths) {
        return a.bottom() - (Degrees(tenths) - scale.low) / (scale.high - scale.low) * a.height();
    };
    const QColor color = SeriesColor(series);
    // Plain line segments: far cheaper to draw than one path of many pieces.
    std::vector<QLineF> lines;
    lines.reserve(2 * curve.columns.size() + 2);
    // Cleared at a break, so the curve does not join across it.
    std::optional<QPointF> last; // where the curve stands, while it is whole
    if (curve.before)
        last = QPointF(xOfTime(curve.before->timeMs), yOf(curve.before->tenths));
    std::vector<QPointF> marks;
    bool inBreak = false; // one marker for a run of break readings
    for (const PlotColumn& c : curve.columns) {
        const double x = a.left() + c.column + 0.5;
        // A column with readings joins the previous point when asked, draws its minimum-to-maximum
        // stroke and leaves the curve at its last reading.
        if (c.first) {
            if (c.joinsPrevious && last)
                lines.emplace_back(*last, QPointF(x, yOf(*c.first)));
            lines.emplace_back(x, yOf(*c.minimum), x, yOf(*c.maximum));
            last = QPointF(x, yOf(*c.last));
            inBreak = false;
        }
        // Any column with readings ends a break run, so the next break gets its own marker.
        if (c.hasBreak) {
            // The marker sits where the curve stops, or mid-height if it never ran.
            if (!inBreak)
                marks.emplace_back(x, last ? last->y() : a.center().y());
            inBreak = true;
            last.reset();
        }
    }
    // A lone reading is a short dash, so it shows.
    if (curve.columns.size() == 1 && curve.columns.front().first && !curve.before) {
        const PlotColumn& c = curve.columns.front();
        lines.emplace_back(a.left() + c.column - 2, yOf(*c.first), a.left() + c.column + 3,
                           yOf(*c.first));
    }
    p.setPen(QPen(color, kCurvePen));
    p.drawLines(lines.data(), static_cast<int>(lines.size()));
    p.setPen(QPen(color, 2));
    for (const QPointF& m : marks)
        DrawCross(p, m);
}

// Maps x back to time linearly: left 56, width 600 and a 60 000 ms range put x = 356 at 30 000 ms
// past fromMs.
QString TrendPlot::TextAt(int x) const {
    const std::optional<Frame> frame = CurrentFrame();
    if (!frame || x < frame->area.left() || x > frame->area.right())
        return QString();
    const qint64 t = frame->range.fromMs +
                     (x - frame->area.left()) * frame->range.Length() / frame->area.width();
    QStringList lines{Clock(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"))};
    bool any = false;
    for (const TrendSeries s : kAllTrendSeries) {
        const std::optional<TrendPoint> reading = ReadingAt(model_.Series(s), frame->range, t);
        // "—" when a series has nothing at that time, kErrorText for a break, else the value in ℃
        // plus any range text from its type.
        QString value = QStringLiteral("—");
        if (reading) {
            any = true;
            value = reading->IsBreak() ? kErrorText
                                       : DecimalText(reading->tenths) + QStringLiteral(" ℃");
            const auto type = model_.TypeOf(s);
            if (type && !reading->IsBreak())
                if (const QString range =
                        Thermo::RangeText(*type, Thermo::CheckRange(*type, reading->tenths / 10.0));
                    !range.isEmpty())
                    value += QStringLiteral("  ") + range;
        }
        lines << TrendModel::SeriesName(s) + QStringLiteral(": ") + value;
    }
    // Empty when no series has a reading there, which makes the callers hide the tooltip.
    return any ? lines.join(u'\n') : QString();
}

QImage TrendPlot::Image() {
    // grab() repaints the widget, so the hover line is in the image when the pointer is over the
    // plot.
    return grab().toImage();
}

void TrendPlot::mouseMoveEvent(QMouseEvent* event) {
    hoverX_ = qRound(event->position().x());
    const QString text = TextAt(*hoverX_);
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPosition().toPoint(), text, this);
    // Repaints so the dashed line follows the pointer.
    update();
}

void TrendPlot::leaveEvent(QEvent*) {
    // With no hover x, the next paint draws no line.
    hoverX_.reset();
    update();
}

bool TrendPlot::event(QEvent* event) {
    // The tooltip follows the pointer from mouseMoveEvent; a help event
    // without a move (keyboard, first hover) shows the same.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString text = TextAt(help->pos().x());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        // Handled here, so the base class shows no tooltip of its own.
        return true;
    }
    return QWidget::event(event);
}
