#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace Thermo {

// One reading taken during a wiring check: when it was taken (ms on a
// steady clock), the channel's reading (nullopt: the module reports an open
// sensor) and the module temperature.
struct CheckSample {
    std::int64_t ms;
    std::optional<double> reading;
    double moduleTemperature;
};

// A guided wiring check as a dialog or a terminal runs it: show the
// instruction, feed it the channel's readings as they come, and show its
// result once it has ended. Each check also keeps its typed outcome.
class WiringCheck {
public:
    virtual ~WiringCheck() = default;

    virtual QString Title() const = 0;
    virtual QString Instruction() const = 0;
    // Takes the next reading; an ended check takes no more.
    virtual void Feed(const CheckSample& sample) = 0;
    virtual bool Ended() const = 0;
    virtual bool Passed() const = 0;
    // The outcome as the technician reads it; "" while waiting.
    virtual QString ResultText() const = 0;
};

} // namespace Thermo
