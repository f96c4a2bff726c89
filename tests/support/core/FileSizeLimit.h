#pragma once

#include <QtGlobal>

// A disk that fills: while this lives, the process writes no file beyond
// `bytes` (a write that would is cut short there, then fails with EFBIG).
// Windows has no such limit: there Possible() is false and this does nothing.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    static bool Possible();

private:
    qint64 old_ = 0;
};
