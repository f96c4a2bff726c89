/*
 * Implements RecordFileHandle on POSIX descriptors. Open takes an exclusive flock that lasts as
 * long as the descriptor, and O_APPEND sends every write to the file's end. Errors are turned into
 * the window's text by FileProblem.
 */
#include "RecordFileHandle.h"

#include "FileProblem.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString Why(int error) {
    return FileProblem::SystemErrorText(error);
}

int Fd(qintptr handle) {
    return static_cast<int>(handle);
}

} // namespace

QString RecordFileHandle::Open(const QString& path) {
    Close();
    const QByteArray name = QFile::encodeName(path);
    // O_APPEND writes at the current end, also after Truncate. O_CLOEXEC keeps the descriptor, and
    // so the lock, out of child processes.
    const int fd = ::open(name.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return Why(errno);
    // Non-blocking, so a file already locked fails at once with EWOULDBLOCK instead of waiting.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is saved before close() can change it.
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? QStringLiteral("另一个程序正在记录到这个文件") : Why(error);
    }
    handle_ = fd;
    return QString();
}

QString RecordFileHandle::Size(qint64& size) const {
    struct stat info {};
    if (::fstat(Fd(handle_), &info) != 0)
        return Why(errno);
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("不是普通文件");
    size = info.st_size;
    return QString();
}

QByteArray RecordFileHandle::ReadAt(qint64 offset, qsizetype size) const {
    QByteArray bytes(size, Qt::Uninitialized);
    const ssize_t n = ::pread(Fd(handle_), bytes.data(), static_cast<std::size_t>(size), offset);
    // A failed read or end of file gives an empty array, and pread may return fewer bytes than
    // asked.
    bytes.resize(n > 0 ? n : 0);
    return bytes;
}

QString RecordFileHandle::Append(const QByteArray& bytes) {
    if (!IsOpen())
        return Why(EBADF);
    const char* from = bytes.constData();
    qsizetype left = bytes.size();
    // write may take only part of the bytes, so the loop goes on after what went out. An
    // interrupted call is retried.
    while (left > 0) {
        const ssize_t n = ::write(Fd(handle_), from, static_cast<std::size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Why(errno);
        }
        from += n;
        left -= n;
    }
    return QString();
}

QString RecordFileHandle::Truncate(qint64 size) {
    return ::ftruncate(Fd(handle_), size) == 0 ? QString() : Why(errno);
}

QString RecordFileHandle::Sync() const {
    // fdatasync flushes the data and the metadata needed to read it back. A closed handle counts
    // as synced.
    if (IsOpen() && ::fdatasync(Fd(handle_)) != 0)
        return Why(errno);
    return QString();
}

void RecordFileHandle::Close() {
    if (!IsOpen())
        return;
    ::close(Fd(handle_)); // and with it the lock
    handle_ = kNone;
}

void RecordFileHandle::SyncFolder(const QString& folder) {
    const QByteArray name = QFile::encodeName(folder);
    // Errors are ignored here, since a failure only leaves the new entry less durable.
    if (const int dir = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}
