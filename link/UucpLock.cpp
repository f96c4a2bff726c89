#include "UucpLock.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Alive(qint64 pid) {
    // EPERM: the process exists but belongs to another user.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

QByteArray ContentsOf(const QString& path) {
    QFile file(path);
    // A lock holds a PID and perhaps a name or two; nothing longer is read.
    return file.open(QIODevice::ReadOnly) ? file.read(128) : QByteArray();
}

// The names a device is locked under: the name it was given, and the name
// of the device a link points at, which another program may have used.
QStringList NamesOf(const QString& device) {
    QStringList names{QFileInfo(device).fileName()};
    const QString target = QFileInfo(device).canonicalFilePath();
    if (!target.isEmpty() && !names.contains(QFileInfo(target).fileName()))
        names << QFileInfo(target).fileName();
    return names;
}

// Puts contents at path in place of whatever lies there, through a file
// written beside it and renamed over it. Readable by all: other programs
// read the PID in it.
bool WriteOver(const QString& path, const QByteArray& contents) {
    QByteArray temporary = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return false;
    const bool written = ::fchmod(fd, 0644) == 0 &&
                         ::write(fd, contents.constData(),
                                 static_cast<std::size_t>(contents.size())) == contents.size();
    const bool closed = ::close(fd) == 0;
    if (written && closed && std::rename(temporary.constData(), QFile::encodeName(path)) == 0)
        return true;
    ::unlink(temporary.constData());
    return false;
}

} // namespace

UucpLock::UucpLock(QStringList folders) : folders_(std::move(folders)) {}

QStringList UucpLock::FoldersFromEnvironment() {
    const QString chosen = qEnvironmentVariable("QX57_LOCK_DIR");
    if (!chosen.isEmpty())
        return {chosen};
    return {QStringLiteral("/run/lock"), QStringLiteral("/var/lock")};
}

qint64 UucpLock::PidOf(const QByteArray& contents) {
    // ASCII: the first line, padded with spaces (QSerialPort's own lock
    // starts with its PID on a line too).
    const QByteArray first = contents.left(contents.indexOf('\n')).trimmed();
    bool ascii = false;
    const qint64 pid = first.toLongLong(&ascii);
    if (ascii)
        return pid > 0 ? pid : 0;
    // Binary: a native int. A PID's top byte is 0, so no ASCII lock reads so.
    int binary = 0;
    if (contents.size() != static_cast<qsizetype>(sizeof binary))
        return 0;
    std::memcpy(&binary, contents.constData(), sizeof binary);
    return binary > 0 ? binary : 0;
}

qint64 UucpLock::LiveHolder(const QByteArray& contents) {
    const qint64 pid = PidOf(contents);
    return pid > 0 && pid != ::getpid() && Alive(pid) ? pid : 0;
}

QString UucpLock::PathIn(const QString& folder, const QString& device) const {
    return folder + QStringLiteral("/LCK..") + QFileInfo(device).fileName();
}

qint64 UucpLock::HolderOf(const QString& device) const {
    for (const QString& folder : folders_) {
        for (const QString& name : NamesOf(device)) {
            if (const qint64 pid = LiveHolder(ContentsOf(folder + QStringLiteral("/LCK..") + name)))
                return pid;
        }
    }
    return 0;
}

bool UucpLock::Take(const QString& device) {
    if (folders_.isEmpty())
        return false;
    // Under the name given and under the name of the device a link points
    // at (a by-id link to ttyUSB0, say), so that a program that opens the
    // device by either name sees it held.
    QStringList& taken = taken_[device];
    const QByteArray pid =
        QByteArray::number(static_cast<qint64>(::getpid())).rightJustified(10, ' ') + '\n';
    for (const QString& name : NamesOf(device)) {
        const QString path = folders_.first() + QStringLiteral("/LCK..") + name;
        // Written beside it and renamed over it: a reader never sees half a
        // lock, and a stale lock or QSerialPort's own is replaced in one step.
        // Not synced to disk: a lock means nothing after a restart, and the
        // sync would cost each open a disk flush where the folder is no tmpfs.
        if (WriteOver(path, pid))
            taken << path;
    }
    return taken.contains(PathIn(folders_.first(), device));
}

void UucpLock::Release(const QString& device) {
    const auto it = taken_.find(device);
    if (it == taken_.end())
        return;
    for (const QString& path : it->second) {
        if (PidOf(ContentsOf(path)) == ::getpid())
            QFile::remove(path);
    }
    taken_.erase(it);
}
