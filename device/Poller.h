#pragma once

#include <QObject>
#include <array>
#include <cstdint>

class RequestQueue;
class TickCounter;
class UiTimer;

// Continuous reading: both channel temperatures at every interval, the
// module temperature at least every 5 s, all through the request queue.
class Poller : public QObject {
    Q_OBJECT
public:
    // The intervals offered, in seconds.
    static constexpr std::array<int, 6> kIntervalsS{1, 2, 5, 10, 30, 60};
    static constexpr std::uint32_t kModuleEveryMs = 5000;

    // Subscribes to intervalTimer, which it owns from now on.
    Poller(RequestQueue& queue, UiTimer& intervalTimer, TickCounter& ticks,
           QObject* parent = nullptr);

    // Starts reading now and then every `intervalS` seconds, or every
    // FittingIntervalS() when that is shorter than a round trip at the line
    // rate. Returns the interval used.
    int Start(int intervalS, int lineRate);
    void Stop();
    bool Running() const { return running_; }
    int IntervalS() const { return intervalS_; }

    // Milliseconds from sending a read of both channels at this rate to its
    // answer checked: the line time both ways, the module's turnaround, the
    // silence that ends a burst and the reply timer.
    static int RoundTripMs(int lineRate);
    // The wanted interval, or the shortest offered one that is at least one
    // round trip long (the longest offered when none is).
    static int FittingIntervalS(int wantedS, int lineRate);

signals:
    void RunningChanged(bool running);

private:
    void Read();

    RequestQueue& queue_;
    UiTimer& timer_;
    TickCounter& ticks_;
    bool running_ = false;
    int intervalS_ = kIntervalsS.front();
    bool moduleRead_ = false;
    std::uint32_t moduleReadTick_ = 0;
};
