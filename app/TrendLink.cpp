#include "TrendLink.h"

#include "FieldFeed.h"
#include "TrendWindow.h"
#include "Twips.h"

#include <QDateTime>
#include <QElapsedTimer>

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

void TrendLink::TakeReadings(const std::vector<FieldUpdate>& updates) {
    FeedTrend(model_, updates, clock_());
}

void TrendLink::ShowWindow() {
    if (!window_) {
        window_ = new TrendWindow(model_, &owner_);
        CentreOnScreen(*window_);
    }
    if (window_->isMinimized())
        window_->showNormal();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

TrendWindow* TrendLink::Window() const {
    return window_.data();
}

void TrendLink::CloseWindow() {
    if (window_)
        window_->close();
}
