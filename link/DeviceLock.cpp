#include "DeviceLock.h"

#include "DeviceFlock.h"
#include "UucpLock.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace {

// Ours, below the PID: a file of ours that no flock holds was left by a crash
// and is free, whatever process now has the PID in it.
constexpr char kMark[] = "qx57\n";

// Whoever held the lock last removes its file before letting go; this many
// fresh files in a row taken from under us is no race but a fault.
constexpr int kAttempts = 8;

QByteArray ContentsOf(int fd) {
    QByteArray contents(128, '\0');
    const ssize_t n = ::pread(fd, contents.data(), static_cast<std::size_t>(contents.size()), 0);
    contents.truncate(n > 0 ? static_cast<qsizetype>(n) : 0);
    return contents;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens the lock file, made if missing. Not through a link (the folder is
// writable by all), and read-only where another user's file was left in a
// folder that keeps it from us: flock needs no write access.
int OpenLockFile(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EACCES)
        return fd;
    return ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

DeviceLock::DeviceLock(const QString& folder, const QString& device) {
    struct stat node {};
    if (folder.isEmpty() || ::stat(QFile::encodeName(device).constData(), &node) != 0 ||
        !S_ISCHR(node.st_mode))
        return;
    path_ = folder + QString::asprintf("/LK.%03u.%03u.%03u", major(node.st_dev),
                                       major(node.st_rdev), minor(node.st_rdev));
    const QByteArray path = QFile::encodeName(path_);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const int fd = OpenLockFile(path);
        if (fd < 0)
            return;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool held = errno == EWOULDBLOCK;
            struct stat file {};
            holder_ = ::fstat(fd, &file) == 0 ? FlockHolder(file.st_dev, file.st_ino) : 0;
            if (holder_ == 0)
                holder_ = UucpLock::PidOf(ContentsOf(fd));
            ::close(fd);
            state_ = held ? State::Held : State::None;
            return;
        }
        // The lock counts only on the file the name leads to now: one its
        // last holder removed after we had opened it locks nothing.
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd, &opened) != 0 || ::lstat(path.constData(), &named) != 0 ||
            !SameFile(opened, named)) {
            ::close(fd);
            continue;
        }
        // A lockdev program's lock: its PID, no flock.
        const QByteArray contents = ContentsOf(fd);
        if (!contents.contains(kMark)) {
            if (const qint64 pid = UucpLock::LiveHolder(contents)) {
                ::close(fd);
                holder_ = pid;
                state_ = State::Held;
                return;
            }
        }
        // The PID as ten characters, as lockdev and the terminal programs
        // write it. A file we may only read keeps what it says: the flock
        // is the lock.
        const QByteArray ours =
            QByteArray::number(static_cast<qint64>(::getpid())).rightJustified(10, ' ') + '\n' +
            kMark;
        if (::ftruncate(fd, 0) == 0 &&
            ::pwrite(fd, ours.constData(), static_cast<std::size_t>(ours.size()), 0) == ours.size())
            ::fchmod(fd, 0644); // readable by all, whatever the umask
        fd_ = fd;
        state_ = State::Ours;
        return;
    }
}

DeviceLock::~DeviceLock() {
    Release();
}

DeviceLock::DeviceLock(DeviceLock&& other) noexcept
    : state_(std::exchange(other.state_, State::None)), holder_(std::exchange(other.holder_, 0)),
      path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
    if (this != &other) {
        Release();
        state_ = std::exchange(other.state_, State::None);
        holder_ = std::exchange(other.holder_, 0);
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void DeviceLock::Release() {
    if (fd_ < 0)
        return;
    // Removed while still held, so that nobody takes the file just before
    // it goes; an open waiting on it sees it gone and makes a new one. A file
    // put in its place meanwhile is another's.
    const QByteArray path = QFile::encodeName(path_);
    struct stat held {};
    struct stat named {};
    if (::fstat(fd_, &held) == 0 && ::lstat(path.constData(), &named) == 0 && SameFile(held, named))
        ::unlink(path.constData());
    ::close(fd_);
    fd_ = -1;
    state_ = State::None;
}
