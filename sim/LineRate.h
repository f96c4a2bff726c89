#pragma once

#include <optional>

// The rate the far side of a pseudo-terminal has set, read through the
// master: on Linux the master's termios calls act on the slave's settings.
// termios2 is used so that rates without a Bxxx constant (43000, 56000),
// which a serial library sets with BOTHER, read back as numbers.
// Returns the output rate of the far side, the rate its frames are sent at;
// nullopt when the settings cannot be read.
std::optional<int> ReadLineRate(int masterFd);
