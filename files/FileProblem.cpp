#include "FileProblem.h"

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>

namespace {

// Less room than this on a disk and it is taken for full: no file the tool
// writes (a report, a record) fits in what is left once a write failed.
constexpr qint64 kFullBelowBytes = 1 << 20;

// The error numbers the tool has words for.
constexpr int kKnownErrors[] = {
    ENOSPC, EFBIG, EACCES, EPERM, EROFS, ENOENT, ENOTDIR, EISDIR, EIO, ENAMETOOLONG,
#ifdef EDQUOT
    EDQUOT,
#endif
};

QString Shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// The nearest folder of the path that exists, for a disk to look at.
QString ExistingAncestor(const QString& path) {
    QString at = QFileInfo(path).absoluteFilePath();
    while (!QFileInfo::exists(at)) {
        const QString up = QFileInfo(at).absolutePath();
        if (up == at)
            break;
        at = up;
    }
    return at;
}

} // namespace

namespace FileProblem {

Folder FolderState(const QString& folder) {
    const QFileInfo info(folder);
    if (!info.exists())
        return QFileInfo(ExistingAncestor(folder)).isDir() ? Folder::Missing : Folder::NotAFolder;
    if (!info.isDir())
        return Folder::NotAFolder;
    const QStorageInfo disk(folder);
    if (disk.isValid() && disk.isReadOnly())
        return Folder::ReadOnlyDisk;
    if (!info.isWritable())
        return Folder::NoPermission;
    if (disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < kFullBelowBytes)
        return Folder::Full;
    return Folder::Writable;
}

QString FolderText(Folder state, const QString& folder) {
    switch (state) {
    case Folder::Writable:
        return QString();
    case Folder::Missing:
        return QStringLiteral("文件夹 %1 不存在").arg(Shown(folder));
    case Folder::NotAFolder:
        return QStringLiteral("%1 不是文件夹: 路径中的 %2 是一个文件")
            .arg(Shown(folder), Shown(ExistingAncestor(folder)));
    case Folder::ReadOnlyDisk:
        return QStringLiteral("文件夹 %1 在只读的磁盘上").arg(Shown(folder));
    case Folder::NoPermission:
        return QStringLiteral("没有写入文件夹 %1 的权限").arg(Shown(folder));
    case Folder::Full:
        return QStringLiteral("磁盘已满 (文件夹 %1 所在的磁盘没有空间)").arg(Shown(folder));
    }
    return QString();
}

QString SystemErrorText(int error) {
    switch (error) {
    case ENOSPC:
        return QStringLiteral("磁盘已满");
#ifdef EDQUOT
    case EDQUOT:
        return QStringLiteral("超出磁盘配额");
#endif
    case EFBIG:
        return QStringLiteral("文件超出允许的大小");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有写入权限");
    case EROFS:
        return QStringLiteral("磁盘只读");
    case ENOENT:
        return QStringLiteral("文件夹不存在");
    case ENOTDIR:
        return QStringLiteral("路径中有一段不是文件夹");
    case EISDIR:
        return QStringLiteral("这是一个文件夹");
    case EIO:
        return QStringLiteral("磁盘读写出错");
    case ENAMETOOLONG:
        return QStringLiteral("文件名太长");
    default:
        break;
    }
    return qt_error_string(error);
}

QString WhyNotWritten(const QString& path, const QFileDevice& file) {
    const QFileInfo info(path);
    if (info.isDir())
        return QStringLiteral("这是一个文件夹, 不是文件");
    if (const Folder state = FolderState(info.absolutePath()); state != Folder::Writable)
        return FolderText(state, info.absolutePath());
    if (info.exists() && !info.isWritable())
        return QStringLiteral("没有写入文件 %1 的权限").arg(Shown(path));
    // A file device keeps the system's error only as the system's text; the
    // numbers the tool has words for are known by that text.
    const QString system = file.errorString();
    for (const int error : kKnownErrors)
        if (system == qt_error_string(error))
            return SystemErrorText(error);
    return system.isEmpty() ? QStringLiteral("无法写入文件")
                            : QStringLiteral("无法写入文件 (%1)").arg(system);
}

QString NotWrittenLine(const QString& what, const QString& path, const QString& why) {
    return QStringLiteral("%1未写入 %2: %3").arg(what, Shown(path), why);
}

} // namespace FileProblem
