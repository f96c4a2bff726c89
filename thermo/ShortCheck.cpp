/*
 * Judges a short-circuit check: with the input shorted, the reading should match the module's own
 * temperature within kBaseAllowance plus Class2Tolerance of the set type. Feed keeps the latest
 * difference, a window of recent samples, and when the reading last came within the limit. The
 * check passes after kHoldMs within, fails once a steady reading lies outside, or ends after
 * kTimeoutMs from the first sample.
 */
#include "ShortCheck.h"

#include "TypeFacts.h"

#include <algorithm>
#include <cmath>

namespace Thermo {
namespace {

// Readings come in tenths; comparing in tenths keeps 3.5 from being 3.5000001.
long Tenths(double celsius) {
    return std::lround(celsius * 10);
}

QString SignedText(double celsius) {
    return (Tenths(celsius) > 0 ? QStringLiteral("+") : QString()) + CelsiusText(celsius);
}

} // namespace

ShortCheck::ShortCheck(Type set) : set_(set) {}

QString ShortCheck::Title() const {
    return QStringLiteral("短接检查");
}

QString ShortCheck::Instruction() const {
    return QStringLiteral("拆下热电偶, 用铜导线短接本通道的输入端子, 等待读数稳定");
}

bool ShortCheck::Steady(std::int64_t nowMs) const {
    // recent_ is never empty here, since Feed pushes a sample before it calls Steady.
    if (recent_.front().ms > nowMs - kHoldMs)
        return false; // not yet kHoldMs of readings
    const auto [low, high] = std::minmax_element(
        recent_.begin(), recent_.end(),
        [](const CheckSample& a, const CheckSample& b) { return *a.reading < *b.reading; });
    return Tenths(*high->reading - *low->reading) <= Tenths(kSteadySpan);
}

void ShortCheck::Feed(const CheckSample& sample) {
    if (Ended())
        return;
    if (!startMs_)
        startMs_ = sample.ms;
    if (!sample.reading) {
        result_.verdict = Verdict::OpenSensor;
        return;
    }
    const double difference = *sample.reading - sample.moduleTemperature;
    result_.difference = difference;
    result_.allowed = kBaseAllowance + Class2Tolerance(set_, sample.moduleTemperature);
    const bool within = Tenths(std::abs(difference)) <= Tenths(result_.allowed);

    recent_.push_back(sample);
    // Drops the front while the second sample is also at least kHoldMs old, so the front stays the
    // newest sample from kHoldMs ago or earlier and Steady can tell a full window.
    while (recent_.size() > 1 && recent_[1].ms <= sample.ms - kHoldMs)
        recent_.pop_front();

    // Any sample outside the limit restarts the run, so Passed needs kHoldMs of unbroken samples
    // within it.
    if (!within)
        withinSinceMs_.reset();
    else if (!withinSinceMs_)
        withinSinceMs_ = sample.ms;

    if (withinSinceMs_ && sample.ms - *withinSinceMs_ >= kHoldMs)
        result_.verdict = Verdict::Passed;
    else if (!within && Steady(sample.ms))
        result_.verdict = Verdict::OutsideLimit;
    else if (sample.ms - *startMs_ >= kTimeoutMs)
        result_.verdict = Verdict::NotSettled;
}

QString ShortCheck::ResultText() const {
    const auto measured = [this] {
        return QStringLiteral("读数与模块温度相差 %1℃ (允许 ±%2℃)")
            .arg(SignedText(result_.difference.value_or(0)), CelsiusText(result_.allowed));
    };
    switch (result_.verdict) {
    case Verdict::Waiting:
        return {};
    case Verdict::Passed:
        return QStringLiteral("通过: ") + measured();
    case Verdict::OutsideLimit:
        return QStringLiteral("未通过: ") + measured();
    case Verdict::NotSettled:
        return QStringLiteral("未通过: 读数未稳定, ") + measured();
    case Verdict::OpenSensor:
        return QStringLiteral("未通过: 传感器断线, 检查短接线");
    }
    return {};
}

} // namespace Thermo
