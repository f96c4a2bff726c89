#include "Poller.h"

#include "LineSettings.h"
#include "RegisterMap.h"
#include "RequestQueue.h"
#include "TickCounter.h"
#include "UiTimer.h"

#include <algorithm>

namespace {

// A read of two registers (8 bytes) and its answer (9 bytes).
constexpr int kReadBothBytes = 8 + 9;
// The module's turnaround, the silence that ends a burst (100 ms, with 50 ms
// to spare for an event loop that comes late) and the reply timer (300 ms).
constexpr int kFixedRoundTripMs = 10 + 150 + 300;
// A tick a little early still counts as the module read being due.
constexpr std::uint32_t kDueSlackMs = 100;

QueuedRequest PollOf(RequestCode code) {
    return {code, FindReadRequest(code)->request, true};
}

} // namespace

Poller::Poller(RequestQueue& queue, UiTimer& intervalTimer, TickCounter& ticks, QObject* parent)
    : QObject(parent), queue_(queue), timer_(intervalTimer), ticks_(ticks) {
    timer_.SetEnabled(false);
    connect(&timer_, &UiTimer::Tick, this, &Poller::Read);
}

int Poller::RoundTripMs(int lineRate) {
    return LineSettings::WireTimeMs(kReadBothBytes, lineRate) + kFixedRoundTripMs;
}

int Poller::FittingIntervalS(int wantedS, int lineRate) {
    const int needMs = RoundTripMs(lineRate);
    if (wantedS * 1000 >= needMs)
        return wantedS;
    for (const int s : kIntervalsS)
        if (s * 1000 >= needMs)
            return s;
    return kIntervalsS.back();
}

int Poller::Start(int intervalS, int lineRate) {
    intervalS_ = FittingIntervalS(intervalS, lineRate);
    moduleRead_ = false;
    timer_.SetEnabled(false);
    timer_.SetInterval(intervalS_ * 1000);
    timer_.SetEnabled(true);
    const bool was = running_;
    running_ = true;
    if (!was)
        emit RunningChanged(true);
    Read();
    return intervalS_;
}

void Poller::Stop() {
    timer_.SetEnabled(false);
    if (!running_)
        return;
    running_ = false;
    emit RunningChanged(false);
}

void Poller::Read() {
    if (!running_)
        return;
    queue_.Submit(PollOf(RequestCode::ReadBothTemps));
    const std::uint32_t now = ticks_.GetTickCount();
    if (moduleRead_ && now - moduleReadTick_ + kDueSlackMs < kModuleEveryMs)
        return;
    moduleRead_ = true;
    moduleReadTick_ = now;
    queue_.Submit(PollOf(RequestCode::ReadModuleTemp));
}
