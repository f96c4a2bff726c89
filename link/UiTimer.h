#pragma once

#include <QObject>
#include <QTimer>

// A user-interface timer with Enabled, Interval and a Tick signal.
// Subscribers are notified in the order they connected, which the shared
// reply timer relies on (the owner's handler runs before a borrower's).
// Turning Enabled off and on again restarts the interval.
//
// A Manual timer never fires by itself: tests call Fire() to deliver a tick,
// so logic driven by it runs deterministically.
class UiTimer : public QObject {
    Q_OBJECT
public:
    enum class Mode { Real, Manual };

    explicit UiTimer(Mode mode = Mode::Real, QObject* parent = nullptr);

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    int Interval() const { return interval_; }
    // Changing the interval of a running timer restarts it.
    void SetInterval(int milliseconds);

    // Delivers one tick now, as if the interval had run out.
    void Fire();

signals:
    void Tick();

private:
    void Restart();

    Mode mode_;
    bool enabled_ = false;
    int interval_ = 0;
    QTimer timer_;
};
