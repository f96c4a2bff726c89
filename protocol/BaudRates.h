#pragma once

#include <array>
#include <optional>

// The module's own line rates. Register 0x0003 holds the position in this
// list (the baud code), 0 = 300 ... 11 = 115200; the window's rate lists show
// the same rates in the same order, so a list position is a baud code.
namespace ModuleBaud {

// 43000 and 56000 are the module's own oddities: no standard termios rate.
inline constexpr auto kRates =
    std::to_array({300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 43000, 56000, 57600, 115200});
constexpr int kCodeCount = static_cast<int>(kRates.size());
constexpr int kLastCode = kCodeCount - 1;

// Rate in bits per second of a baud code 0..11; nullopt outside the list.
constexpr std::optional<int> RateOfCode(int code) {
    if (code < 0 || code >= kCodeCount)
        return std::nullopt;
    return kRates[static_cast<std::size_t>(code)];
}

// Baud code of a rate; nullopt when the module has no such rate.
constexpr std::optional<int> CodeOfRate(int rate) {
    for (int code = 0; code < kCodeCount; ++code)
        if (kRates[static_cast<std::size_t>(code)] == rate)
            return code;
    return std::nullopt;
}

constexpr int kDefaultCode = *CodeOfRate(9600);

} // namespace ModuleBaud
