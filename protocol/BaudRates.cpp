#include "BaudRates.h"

#include <array>

namespace ModuleBaud {
namespace {
// 43000 and 56000 are the module's own oddities: no standard termios rate.
constexpr std::array<int, kCodeCount> kRates{300,   600,   1200,  2400,  4800,  9600,
                                             19200, 38400, 43000, 56000, 57600, 115200};
} // namespace

std::optional<int> RateOfCode(int code) {
    if (code < 0 || code >= kCodeCount)
        return std::nullopt;
    return kRates[static_cast<std::size_t>(code)];
}

std::optional<int> CodeOfRate(int rate) {
    for (int code = 0; code < kCodeCount; ++code)
        if (kRates[static_cast<std::size_t>(code)] == rate)
            return code;
    return std::nullopt;
}

} // namespace ModuleBaud
