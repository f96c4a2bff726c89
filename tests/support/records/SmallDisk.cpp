/*
 * Mounts a tmpfs of a given size over a temporary folder to simulate a disk that fills up or turns
 * read-only. The destructor body unmounts it before dir_ is removed. Fill writes blocks, then
 * single bytes, flushing each, until a write fails, so it reports true only when writing actually
 * stopped. MakeReadOnly remounts the same folder read-only.
 */
#include "SmallDisk.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

SmallDisk::SmallDisk(qint64 bytes) {
    const QByteArray path = QFile::encodeName(dir_.path());
    // A tmpfs accepts its size in bytes; mode 0755 sets the permissions of its root folder.
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    mounted_ = dir_.isValid() &&
               ::mount("qx57-test", path.constData(), "tmpfs", 0, options.constData()) == 0;
    if (!mounted_)
        why_ = QStringLiteral("cannot mount a tmpfs (needs root): %1")
                   .arg(QString::fromLocal8Bit(std::strerror(errno)));
}

SmallDisk::~SmallDisk() {
    if (mounted_) {
        const QByteArray path = QFile::encodeName(dir_.path());
        // Detached if something still holds a file there.
        if (::umount(path.constData()) != 0)
            ::umount2(path.constData(), MNT_DETACH);
    }
}

bool SmallDisk::Fill(const QString& name) {
    QFile filler(dir_.filePath(name));
    if (!filler.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block(4096, '\0');
    // Each flush pushes the data to the filesystem, so running out of space shows up as a failed
    // write or flush.
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    // Whatever is left is smaller than a block: fill it byte by byte.
    while (filler.write("\0", 1) == 1 && filler.flush()) {
    }
    // True only when writing stopped with an error recorded, which is the disk being full.
    return filler.error() != QFileDevice::NoError;
}

bool SmallDisk::MakeReadOnly() {
    const QByteArray path = QFile::encodeName(dir_.path());
    return ::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}
