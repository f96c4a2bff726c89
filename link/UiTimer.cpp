#include "UiTimer.h"

UiTimer::UiTimer(Mode mode, QObject* parent) : QObject(parent), mode_(mode) {
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &UiTimer::Tick);
}

void UiTimer::SetEnabled(bool enabled) {
    // Enabling a running timer leaves its interval running; only off-then-on restarts it.
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    Restart();
}

void UiTimer::SetInterval(int milliseconds) {
    interval_ = milliseconds;
    Restart();
}

void UiTimer::Fire() {
    emit Tick();
}

void UiTimer::Restart() {
    if (mode_ == Mode::Manual)
        return;
    // An interval of 0 keeps a timer from running, as in the classic toolkits.
    if (enabled_ && interval_ > 0)
        timer_.start(interval_);
    else
        timer_.stop();
}
