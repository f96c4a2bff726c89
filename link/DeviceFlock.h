#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>
#include <sys/types.h>

// The other way terminal programs hold a serial device: flock(2) on the device
// itself, as Debian's picocom does, with no lock file at all.
//
// Takes that lock on an open device, for as long as the descriptor stays
// open. When another open of the device holds it, returns the holder's PID
// as /proc/locks names it (0 when it does not); nullopt once the lock is ours,
// or where the system has no such lock.
std::optional<qint64> LockDevice(int fd);

// The PID of a flock on the file (device dev, inode ino) as /proc/locks
// names it; 0 when none is held or none can be seen.
qint64 FlockHolder(dev_t dev, ino_t ino);
// The same for the file a path leads to (through links), found without
// opening it: asking never reaches a device's line.
qint64 FlockHolderOf(const QString& path);
