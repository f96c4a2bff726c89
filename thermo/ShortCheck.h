#pragma once

#include "ThermocoupleKind.h"
#include "WiringCheck.h"

#include <QString>
#include <deque>

namespace Thermo {

// "短接检查": with the channel's input shorted by copper wire the terminals
// carry no voltage, so a sound channel reads its own cold junction: the
// module temperature. The reading must settle within ±1.0 ℃, plus the set
// type's class 2 tolerance at that temperature, of it.
class ShortCheck : public WiringCheck {
public:
    enum class Verdict {
        Waiting,
        Passed,       // within the limit for kHoldMs
        OutsideLimit, // steady for kHoldMs, outside the limit
        NotSettled,   // neither within kTimeoutMs
        OpenSensor,   // the module reports an open input, short or not
    };
    struct Result {
        Verdict verdict = Verdict::Waiting;
        std::optional<double> difference; // reading − module temperature, ℃
        double allowed = 0;               // ± ℃

        bool operator==(const Result&) const = default;
    };

    static constexpr double kBaseAllowance = 1.0;
    static constexpr std::int64_t kHoldMs = 3000;
    static constexpr double kSteadySpan = 0.5; // ℃ over kHoldMs
    static constexpr std::int64_t kTimeoutMs = 30000;

    explicit ShortCheck(Type set);

    QString Title() const override;
    QString Instruction() const override;
    void Feed(const CheckSample& sample) override;
    bool Ended() const override { return result_.verdict != Verdict::Waiting; }
    bool Passed() const override { return result_.verdict == Verdict::Passed; }
    QString ResultText() const override;
    const Result& Outcome() const { return result_; }

private:
    bool Steady(std::int64_t nowMs) const;

    Type set_;
    Result result_;
    std::optional<std::int64_t> startMs_;
    std::optional<std::int64_t> withinSinceMs_;
    std::deque<CheckSample> recent_; // the last kHoldMs, and one before
};

} // namespace Thermo
