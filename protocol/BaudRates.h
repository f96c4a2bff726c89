#pragma once

#include <optional>

// The module's own line rates. Register 0x0003 holds the position in this
// list (the baud code), 0 = 300 ... 11 = 115200.
namespace ModuleBaud {

constexpr int kCodeCount = 12;
constexpr int kDefaultCode = 5; // 9600

// Rate in bits per second of a baud code 0..11; nullopt outside the list.
std::optional<int> RateOfCode(int code);
// Baud code of a rate; nullopt when the module has no such rate.
std::optional<int> CodeOfRate(int rate);

} // namespace ModuleBaud
