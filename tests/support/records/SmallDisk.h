#pragma once

#include <QString>
#include <QTemporaryDir>

// A small tmpfs of its own on a temporary folder, for a disk that fills up
// or turns read-only under the program. Mounting needs root (CAP_SYS_ADMIN);
// Mounted() says whether it worked and Why() why not. Unmounted when this
// goes.
class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return mounted_; }
    const QString& Why() const { return why_; }
    QString Path() const { return dir_.path(); }

    // Writes `name` until no byte more fits; false when it did not fill.
    bool Fill(const QString& name);
    // Mounts it again read-only: writes fail with EROFS, for root too.
    bool MakeReadOnly();

    // The two ways a disk stops taking writes: filled, or made read-only;
    // false when it did not. And what the tool's messages call each.
    bool StopWrites(bool full) { return full ? Fill(QStringLiteral("filler")) : MakeReadOnly(); }
    static QString Says(bool full) {
        return full ? QStringLiteral("磁盘已满") : QStringLiteral("在只读的磁盘上");
    }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    QString why_;
};
