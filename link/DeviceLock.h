#pragma once

#include <QString>
#include <QtGlobal>

// The lock an open of a serial device takes first, before the device itself
// is opened: a file in the lock folder named after the device number, as
// lockdev names it (LK.<file system major>.<major>.<minor>), held with
// flock(2). A link, a /dev/serial/by-id name and the device node all lead to
// one number, so two programs that reach one device by two names contend
// for one lock, atomically, and the one that loses has not touched the line.
// The flock goes with its process, so a crash leaves nothing held; the file
// carries the holder's PID for programs that read it.
class DeviceLock {
public:
    enum class State {
        // Taken; held until Release or destruction.
        Ours,
        // Another open holds it (another program, or another library of
        // this process); Holder names it.
        Held,
        // There is nothing to lock: the path leads to no device, or the
        // folder will not take the file.
        None,
    };

    DeviceLock() = default;
    // Tries once, without waiting, to take the lock of the device `device`
    // leads to, in `folder`.
    DeviceLock(const QString& folder, const QString& device);
    ~DeviceLock();
    DeviceLock(DeviceLock&& other) noexcept;
    DeviceLock& operator=(DeviceLock&& other) noexcept;
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

    State Outcome() const { return state_; }
    // The PID of the holder when Held; 0 when it cannot be told.
    qint64 Holder() const { return holder_; }
    // The lock file's path where there is one to take.
    QString Path() const { return path_; }
    // Lets go of a lock that is ours, removing its file.
    void Release();

private:
    State state_ = State::None;
    qint64 holder_ = 0;
    QString path_;
    int fd_ = -1;
};
