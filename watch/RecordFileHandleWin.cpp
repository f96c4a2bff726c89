/*
 * Windows side of the record file: a Win32 file handle kept as a qintptr in handle_, opened so
 * that an existing file is kept and a missing one is created, with read and write access and read
 * sharing for others. Every call that can fail returns an empty QString on success and otherwise a
 * message from Why(). ReadAt and Append name their file offsets themselves. Truncate moves the
 * file pointer and cuts the file there. SyncFolder does nothing on this platform.
 */
#include "RecordFileHandle.h"

#include <QDir>
#include <windows.h>

namespace {

// Turns a Win32 error code into a message for the user; codes not listed here get the system's own
// text from qt_error_string.
QString Why(DWORD error) {
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return QStringLiteral("磁盘已满");
    case ERROR_FILE_TOO_LARGE:
        return QStringLiteral("文件超出允许的大小");
    case ERROR_ACCESS_DENIED:
        return QStringLiteral("没有写入权限");
    case ERROR_WRITE_PROTECT:
        return QStringLiteral("磁盘只读");
    case ERROR_PATH_NOT_FOUND:
        return QStringLiteral("文件夹不存在");
    case ERROR_DIRECTORY:
        return QStringLiteral("路径中有一段不是文件夹");
    // Windows opens a file for writing for one program only.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return QStringLiteral("另一个程序正在记录到这个文件");
    case ERROR_CRC:
    case ERROR_IO_DEVICE:
        return QStringLiteral("磁盘读写出错");
    default:
        break;
    }
    return qt_error_string(static_cast<int>(error));
}

HANDLE Handle(qintptr handle) {
    return reinterpret_cast<HANDLE>(handle);
}

} // namespace

QString RecordFileHandle::Open(const QString& path) {
    Close();
    // The wide-character API is given backslash separators, so a path written with forward slashes
    // works too.
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    // Others may read the recording as it grows, never write it.
    const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // GetLastError is read straight after the failing call, before another call can replace it.
    if (file == INVALID_HANDLE_VALUE)
        return Why(::GetLastError());
    handle_ = reinterpret_cast<qintptr>(file);
    return QString();
}

QString RecordFileHandle::Size(qint64& size) const {
    // Pipes, consoles and character devices have no size worth reading, so only disk files pass.
    if (::GetFileType(Handle(handle_)) != FILE_TYPE_DISK)
        return QStringLiteral("不是普通文件");
    LARGE_INTEGER bytes{};
    if (!::GetFileSizeEx(Handle(handle_), &bytes))
        return Why(::GetLastError());
    size = bytes.QuadPart;
    return QString();
}

// A positional read: the 64-bit offset is split across the OVERLAPPED fields, e.g. 0x100000010
// gives Offset 0x10 and OffsetHigh 1. A failed read gives an empty array, and a read that stops at
// the end of the file is shrunk to the bytes actually read.
QByteArray RecordFileHandle::ReadAt(qint64 offset, qsizetype size) const {
    QByteArray bytes(size, Qt::Uninitialized);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD n = 0;
    if (!::ReadFile(Handle(handle_), bytes.data(), static_cast<DWORD>(size), &n, &at))
        n = 0;
    bytes.resize(n);
    return bytes;
}

QString RecordFileHandle::Append(const QByteArray& bytes) {
    if (!IsOpen())
        return Why(ERROR_INVALID_HANDLE);
    // Offset all ones: write at the end of the file.
    OVERLAPPED atEnd{};
    atEnd.Offset = 0xFFFFFFFF;
    atEnd.OffsetHigh = 0xFFFFFFFF;
    const char* from = bytes.constData();
    qsizetype left = bytes.size();
    // WriteFile may take fewer bytes than asked, so the rest goes again from where it stopped,
    // each time at the end of the file.
    while (left > 0) {
        DWORD n = 0;
        if (!::WriteFile(Handle(handle_), from, static_cast<DWORD>(left), &n, &atEnd))
            return Why(::GetLastError());
        // A write that succeeds with zero bytes would never finish the loop, so it is reported as
        // a full disk.
        if (n == 0)
            return Why(ERROR_DISK_FULL);
        from += n;
        left -= n;
    }
    return QString();
}

// SetEndOfFile cuts the file, or lengthens it, at the pointer just set. ReadAt and Append give
// their own offsets, so the pointer left here does not steer them.
QString RecordFileHandle::Truncate(qint64 size) {
    LARGE_INTEGER to{};
    to.QuadPart = size;
    if (!::SetFilePointerEx(Handle(handle_), to, nullptr, FILE_BEGIN) ||
        !::SetEndOfFile(Handle(handle_)))
        return Why(::GetLastError());
    return QString();
}

QString RecordFileHandle::Sync() const {
    // A closed handle has nothing to flush and counts as success.
    if (IsOpen() && !::FlushFileBuffers(Handle(handle_)))
        return Why(::GetLastError());
    return QString();
}

void RecordFileHandle::Close() {
    if (!IsOpen())
        return;
    ::CloseHandle(Handle(handle_));
    handle_ = kNone;
}

// NTFS journals a new file's folder entry itself.
void RecordFileHandle::SyncFolder(const QString&) {}
