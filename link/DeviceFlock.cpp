#include "DeviceFlock.h"

#include <QFile>
#include <QList>
#include <cerrno>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

// /proc/locks lines read "1: FLOCK  ADVISORY  WRITE 19824 00:1a:4 0 EOF"
// (PID, then the file as major:minor in hex and the inode in decimal).
qint64 FlockHolder(dev_t dev, ino_t ino) {
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray file = QByteArray::number(major(dev), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(minor(dev), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(static_cast<qulonglong>(ino));
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A blocked waiter's line starts with "->" and shifts the fields.
        if (fields.size() >= 6 && fields[1] == "FLOCK" && fields[5] == file)
            return fields[4].toLongLong();
    }
    return 0;
}

qint64 FlockHolderOf(const QString& path) {
    struct stat file {};
    if (::stat(QFile::encodeName(path).constData(), &file) != 0)
        return 0;
    return FlockHolder(file.st_dev, file.st_ino);
}

std::optional<qint64> LockDevice(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK)
        return std::nullopt;
    struct stat device {};
    if (::fstat(fd, &device) != 0)
        return qint64{0};
    return FlockHolder(device.st_dev, device.st_ino);
}
