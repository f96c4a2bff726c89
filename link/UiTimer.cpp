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
    // An interval of 0 keeps a timer from running, as in the classic toolkits.
    const bool running = enabled_ && interval_ > 0;
    if (mode_ == Mode::Real) {
        if (running)
            timer_.start(interval_);
        else
            timer_.stop();
    }
    if (running)
        emit Started();
}
