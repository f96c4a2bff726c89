/*
 * Feeds each reply's decoded fields into the trend model under a timestamp from its clock, hands
 * the readings that moved on to the recorder as one row, and owns the trend window. The window is
 * made on the first ShowWindow and deleted before the model and recorder it shows.
 */
#include "TrendLink.h"

#include "FieldFeed.h"
#include "TrendWindow.h"
#include "Twips.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <algorithm>

// The timer is copied into the lambda already running, so each call adds the monotonic time since
// this call to the wall time read once here: start 1 000 000 plus 2 500 ms elapsed gives 1 002
// 500.
TrendLink::Clock TrendLink::SessionClock() {
    QElapsedTimer elapsed;
    elapsed.start();
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    return [start, elapsed] { return start + elapsed.elapsed(); };
}

TrendLink::TrendLink(QWidget& owner, Clock clock) : owner_(owner), clock_(std::move(clock)) {}

TrendLink::~TrendLink() {
    // The window shows the model: it goes first.
    delete window_.data();
}

namespace {

// Readings each series has taken since the last "清除", dropped ones too.
std::array<qint64, kTrendSeriesCount> Taken(const TrendModel& model) {
    std::array<qint64, kTrendSeriesCount> taken{};
    for (const TrendSeries s : kAllTrendSeries)
        taken[static_cast<std::size_t>(SeriesIndex(s))] =
            model.Series(s).Size() + model.Series(s).Dropped();
    return taken;
}

} // namespace

void TrendLink::TakeReadings(const std::vector<FieldUpdate>& updates) {
    const qint64 now = clock_();
    // A series took a reading from this reply just when its count grew; adding the dropped ones
    // keeps that true while the model sheds old readings.
    const auto before = Taken(model_);
    FeedTrend(model_, updates, now);
    // The reply's readings as one row, the way "保存数据…" writes a moment.
    const auto after = Taken(model_);
    TrendCsv::RowCells row;
    for (const TrendSeries s : kAllTrendSeries) {
        const auto i = static_cast<std::size_t>(SeriesIndex(s));
        if (after[i] != before[i])
            row[i] = model_.Series(s).Last().tenths;
    }
    // Series that took nothing keep an empty cell, and a reply with no readings writes no row at
    // all.
    if (std::any_of(row.begin(), row.end(), [](const auto& cell) { return cell.has_value(); }))
        recorder_.Take(now, row);
}

void TrendLink::ShowWindow() {
    // Made, and centred, only when no window exists yet.
    if (!window_) {
        window_ = new TrendWindow(model_, recorder_, &owner_);
        CentreOnScreen(*window_);
    }
    BringToFront(*window_);
}

TrendWindow* TrendLink::Window() const {
    return window_.data();
}

void TrendLink::CloseWindow() {
    if (window_)
        window_->close();
}
