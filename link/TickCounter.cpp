/*
 * Supplies the default tick counter: steady_clock milliseconds truncated to 32 bits, so readings
 * wrap about every 49.7 days.
 */
#include "TickCounter.h"

#include <chrono>

namespace {

class SteadyTickCounter : public TickCounter {
public:
    std::uint32_t GetTickCount() override {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    }
};

} // namespace

TickCounter& DefaultTickCounter() {
    static SteadyTickCounter counter;
    return counter;
}
