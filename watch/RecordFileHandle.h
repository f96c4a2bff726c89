#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The system calls under a recording's file, one source file per system
// (RecordFileHandlePosix.cpp, RecordFileHandleWin.cpp). Each call that can
// fail returns why in the window's words, or nothing.
class RecordFileHandle {
public:
    RecordFileHandle() = default;
    ~RecordFileHandle() { Close(); }
    RecordFileHandle(const RecordFileHandle&) = delete;
    RecordFileHandle& operator=(const RecordFileHandle&) = delete;

    // Opens or creates `path` to read and append, for this program alone:
    // two recordings into one file would interleave their rows.
    QString Open(const QString& path);
    bool IsOpen() const { return handle_ != kNone; }
    // The size of the file; anything but a regular file is refused.
    QString Size(qint64& size) const;
    // At most `size` bytes from `offset` on.
    QByteArray ReadAt(qint64 offset, qsizetype size) const;
    // All of `bytes` at the end of the file, or why not: then part of them
    // may have reached the file.
    QString Append(const QByteArray& bytes);
    QString Truncate(qint64 size);
    // Waits until what is written is on the disk. Safe from another thread
    // than Append().
    QString Sync() const;
    void Close();

    // Puts the folder's entry of a new file on the disk, where the system
    // needs that said.
    static void SyncFolder(const QString& folder);

private:
    static constexpr qintptr kNone = -1; // no descriptor; Windows' invalid handle
    qintptr handle_ = kNone;
};
