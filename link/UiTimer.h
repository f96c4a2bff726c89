#pragma once

#include <QObject>
#include <QTimer>

// A user-interface timer with Enabled, Interval and a Tick signal.
// Subscribers are notified in the order they connected, which the shared
// reply timer relies on (the owner's handler runs before a borrower's).
// Turning Enabled off and on again restarts the interval.
//
// A Manual timer never fires by itself: a test delivers its ticks with
// Fire(), or lets a virtual clock do so at the times Started() tells, so
// logic driven by it runs deterministically.
class UiTimer : public QObject {
    Q_OBJECT
public:
    enum class Mode { Real, Manual };

    explicit UiTimer(Mode mode = Mode::Real, QObject* parent = nullptr);

    Mode TimerMode() const { return mode_; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    int Interval() const { return interval_; }
    // Changing the interval of a running timer restarts it.
    void SetInterval(int milliseconds);

    // Delivers one tick now, as if the interval had run out.
    void Fire();

signals:
    void Tick();
    // The interval has begun to run: the timer was enabled, restarted, or
    // given a new interval while enabled.
    void Started();

private:
    void Restart();

    Mode mode_;
    bool enabled_ = false;
    int interval_ = 0;
    QTimer timer_;
};
