#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <map>

// The UUCP lock files that terminal programs (minicom, picocom, screen) take
// for a serial device: LCK..<device name> in the lock folder, holding the
// owner's PID as ten ASCII characters padded with spaces, or as a binary int.
//
// QSerialPort takes a lock file of its own (a QLockFile, at the same path
// for a device under /dev), but it counts a lock without its own layout as
// stale and overwrites it while its owner still runs. So the lock is read
// here before the port is opened, and ours is written in the UUCP layout
// after QSerialPort's, over it.
class UucpLock {
public:
    // folders: where locks are looked for; ours is written in the first.
    explicit UucpLock(QStringList folders);

    // QX57_LOCK_DIR when set (tests use a private folder), else /run/lock and
    // /var/lock, the places Linux programs use.
    static QStringList FoldersFromEnvironment();

    // The PID in a lock file's contents; 0 when it holds none.
    static qint64 PidOf(const QByteArray& contents);
    // That PID while its process runs and is not this one; 0 otherwise.
    static qint64 LiveHolder(const QByteArray& contents);

    // The PID of another process that holds device's lock and is still
    // alive; 0 when the device is free: no lock, a stale one, or our own.
    qint64 HolderOf(const QString& device) const;
    // Writes our lock for device in place of whatever lies there, in the
    // first folder. False when it cannot be written.
    bool Take(const QString& device);
    // Removes our lock for device; a lock another process wrote since is left.
    void Release(const QString& device);

private:
    QString PathIn(const QString& folder, const QString& device) const;

    QStringList folders_;
    // The lock files written for each device, to be removed with it.
    std::map<QString, QStringList> taken_;
};
