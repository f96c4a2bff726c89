#include "TrendRecordFile.h"

#include "TrendCsv.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Preamble() {
    return TrendCsv::Bom() + TrendCsv::Header().toUtf8() + "\r\n";
}

// Writes all of `bytes` unless the system refuses; returns errno or 0.
int WriteAll(int fd, const char* bytes, qsizetype size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, static_cast<std::size_t>(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        bytes += n;
        size -= n;
    }
    return 0;
}

// At most `size` bytes from `offset` on.
QByteArray ReadAt(int fd, qint64 offset, qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    const ssize_t n = ::pread(fd, bytes.data(), static_cast<std::size_t>(size), offset);
    bytes.resize(n > 0 ? n : 0);
    return bytes;
}

} // namespace

QString TrendRecordFile::Why(int error) {
    switch (error) {
    case ENOSPC:
        return QStringLiteral("磁盘已满");
    case EDQUOT:
        return QStringLiteral("超出磁盘配额");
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
    default:
        break;
    }
    return QString::fromLocal8Bit(std::strerror(error));
}

QString TrendRecordFile::Open(const QString& path) {
    Close();
    const QByteArray name = QFile::encodeName(path);
    fd_ = ::open(name.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0)
        return Why(errno);
    // Two recordings into one file would interleave their rows.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0)
        return Refuse(errno == EWOULDBLOCK ? QStringLiteral("另一个程序正在记录到这个文件")
                                           : Why(errno));
    if (const QString why = Prepare(); !why.isEmpty())
        return Refuse(why);
    // The folder's entry for a new file reaches the disk once; the rows
    // then go with each Sync().
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return QString();
}

QString TrendRecordFile::Prepare() {
    struct stat info {};
    if (::fstat(fd_, &info) != 0)
        return Why(errno);
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("不是普通文件");
    const QByteArray preamble = Preamble();
    const QByteArray head = ReadAt(fd_, 0, preamble.size());
    const qint64 size = info.st_size;
    continued_ = false;
    if (size >= preamble.size() && head == preamble) {
        // A recording: go on after its last line end.
        constexpr qsizetype kTail = 4096;
        const qint64 from = std::max<qint64>(preamble.size(), size - kTail);
        const QByteArray tail = ReadAt(fd_, from, static_cast<qsizetype>(size - from));
        const qsizetype lastEnd = tail.lastIndexOf('\n');
        whole_ = lastEnd >= 0 ? from + lastEnd + 1 : preamble.size();
        if (whole_ < size - kTail)
            return QStringLiteral("文件末尾不是完整的记录行");
        if (whole_ != size && ::ftruncate(fd_, whole_) != 0)
            return Why(errno);
        continued_ = whole_ > preamble.size();
        return QString();
    }
    // Empty, or only part of the header (cut short as the recording began).
    if (size > 0 && !(size <= preamble.size() && preamble.startsWith(head)))
        return QStringLiteral("文件已存在, 但不是温度记录; 为免覆盖, 请另选文件");
    if (size > 0 && ::ftruncate(fd_, 0) != 0)
        return Why(errno);
    whole_ = 0;
    return Append(preamble);
}

QString TrendRecordFile::Refuse(const QString& why) {
    Close();
    return why;
}

QString TrendRecordFile::Append(const QByteArray& row) {
    if (fd_ < 0)
        return Why(EBADF);
    if (const int error = WriteAll(fd_, row.constData(), row.size()); error != 0) {
        // Nothing of a row that is not whole stays in the file.
        ::ftruncate(fd_, whole_);
        return Why(error);
    }
    whole_ += row.size();
    return QString();
}

QString TrendRecordFile::Sync() const {
    if (fd_ >= 0 && ::fdatasync(fd_) != 0)
        return Why(errno);
    return QString();
}

void TrendRecordFile::Close() {
    if (fd_ < 0)
        return;
    ::close(fd_); // and with it the lock
    fd_ = -1;
}
