#include "LineRate.h"

// <asm/termbits.h> clashes with glibc's <termios.h>, so this file keeps to
// the kernel's own structures and declares ioctl itself.
#include <asm/ioctls.h>
#include <asm/termbits.h>

extern "C" int ioctl(int fd, unsigned long request, ...);

std::optional<int> ReadLineRate(int masterFd) {
    termios2 settings{};
    if (ioctl(masterFd, TCGETS2, &settings) != 0)
        return std::nullopt;
    return static_cast<int>(settings.c_ospeed);
}
