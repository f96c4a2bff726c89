#pragma once

#include <QByteArray>
#include <QString>
#include <sys/resource.h>

class QTemporaryDir;

// A file's whole contents; `otherwise` when it cannot be read.
QByteArray ReadFile(const QString& path, const QByteArray& otherwise = QByteArray());

// A path in `dir` that no one can write, whatever their rights: its folder
// is a regular file. Empty when that file cannot be made.
QString UnwritablePath(const QTemporaryDir& dir, const QString& name);

// A disk that fills: while this lives, the process writes no file beyond
// `bytes` (a write that would is cut short there, then fails with EFBIG).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
};
