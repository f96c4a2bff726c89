#pragma once

#include "WiringCheck.h"

#include <QString>

namespace Thermo {

// "极性检查": the technician warms the sensor's tip. A thermocouple wired
// the right way round reads higher; one with its legs swapped at the
// terminals reads lower, as its voltage now counts against the
// cold-junction compensation.
class PolarityCheck : public WiringCheck {
public:
    enum class Verdict {
        Waiting,
        Passed,     // rose by kRise within kWithinMs of the first reading
        Reversed,   // fell by kRise
        NoChange,   // neither within kWithinMs
        OpenSensor, // the module reports an open sensor
    };
    struct Result {
        Verdict verdict = Verdict::Waiting;
        std::optional<double> change; // since the first reading, ℃

        bool operator==(const Result&) const = default;
    };

    static constexpr double kRise = 2.0;
    static constexpr std::int64_t kWithinMs = 60000;

    QString Title() const override;
    QString Instruction() const override;
    void Feed(const CheckSample& sample) override;
    bool Ended() const override { return result_.verdict != Verdict::Waiting; }
    bool Passed() const override { return result_.verdict == Verdict::Passed; }
    QString ResultText() const override;
    const Result& Outcome() const { return result_; }

private:
    Result result_;
    std::optional<CheckSample> first_;
};

} // namespace Thermo
