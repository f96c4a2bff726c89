/*
 * Creates a pseudo-terminal for the simulated module and publishes its slave under a fixed symlink
 * path the tool opens. Open sets up a raw, non-blocking master, swaps the link in through a
 * temporary link and a rename, and sets an inotify watch on the slave for opens. Close removes the
 * link only if it still points at this slave. PeerPresent reads the master's hang-up state, and
 * WaitForPeer sleeps until an open event, together telling whether and when the tool has the slave
 * open.
 */
#include "PtyLink.h"

#include <QFile>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

PtyLink::PtyLink(QString linkPath) : linkPath_(std::move(linkPath)) {}

PtyLink::~PtyLink() {
    Close();
}

bool PtyLink::Open(QString* error) {
    // Reopening drops any earlier pty and its link first.
    Close();
    // Raw from the start: a fresh pty echoes, which would send every reply
    // straight back to the module before the tool sets its own line up.
    termios raw{};
    cfmakeraw(&raw);
    int fd = -1;
    int once = -1;
    char name[PATH_MAX] = {};
    // errno is taken right away, before later calls can overwrite it.
    int failure = openpty(&fd, &once, nullptr, &raw, nullptr) != 0 ? errno : 0;
    if (failure == 0) {
        failure = ttyname_r(once, name, sizeof name);
        if (failure == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0)
            failure = errno;
        // The slave has been open once: from its close on, the master reports
        // a hang-up until the tool opens it; a pty never opened would not.
        ::close(once);
        if (failure != 0)
            ::close(fd);
    }
    if (failure != 0) {
        *error =
            QStringLiteral("无法建立伪终端: %1").arg(QString::fromLocal8Bit(strerror(failure)));
        return false;
    }
    const QByteArray slave(name);
    const QByteArray link = QFile::encodeName(linkPath_);
    struct stat existing {};
    // A regular file or directory at the path is refused; an old symlink is replaced.
    if (::lstat(link.constData(), &existing) == 0 && !S_ISLNK(existing.st_mode)) {
        *error = QStringLiteral("%1 已存在且不是符号链接, 不覆盖").arg(linkPath_);
        ::close(fd);
        return false;
    }
    // rename over an existing link is atomic, so a reader sees either the old link or the new one,
    // never none.
    const QByteArray temp = link + ".new." + QByteArray::number(getpid());
    ::unlink(temp.constData());
    if (::symlink(slave.constData(), temp.constData()) != 0 ||
        ::rename(temp.constData(), link.constData()) != 0) {
        *error = QStringLiteral("无法建立链接 %1: %2")
                     .arg(linkPath_, QString::fromLocal8Bit(strerror(errno)));
        ::unlink(temp.constData());
        ::close(fd);
        return false;
    }
    master_ = fd;
    slavePath_ = QString::fromLocal8Bit(slave);
    opens_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (opens_ >= 0 && ::inotify_add_watch(opens_, slave.constData(), IN_OPEN) < 0) {
        ::close(opens_);
        opens_ = -1;
    }
    return true;
}

void PtyLink::Close() {
    if (master_ < 0)
        return;
    const QByteArray link = QFile::encodeName(linkPath_);
    char target[256] = {};
    const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
    // The link is left alone if another process has pointed it elsewhere.
    if (n > 0 && QString::fromLocal8Bit(target, n) == slavePath_)
        ::unlink(link.constData());
    ::close(master_);
    master_ = -1;
    if (opens_ >= 0)
        ::close(opens_);
    opens_ = -1;
    slavePath_.clear();
}

bool PtyLink::PeerPresent() const {
    if (master_ < 0)
        return false;
    pollfd pfd{master_, POLLOUT, 0};
    // No hang-up means some process has the slave open.
    return ::poll(&pfd, 1, 0) >= 0 && !(pfd.revents & POLLHUP);
}

void PtyLink::WaitForPeer(int timeoutMs) {
    pollfd pfd{opens_, POLLIN, 0};
    // Without a watch, poll gets no descriptors and only sleeps out the timeout.
    if (::poll(&pfd, opens_ >= 0 ? 1 : 0, timeoutMs) <= 0 || opens_ < 0)
        return;
    char events[4096];
    // Drains every queued event so the next wait blocks until a new open.
    while (::read(opens_, events, sizeof events) > 0) {
    }
}
