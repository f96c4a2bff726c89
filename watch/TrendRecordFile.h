#pragma once

#include "RecordFileHandle.h"

#include <QByteArray>
#include <QString>

// The file of a recording: the trend's CSV (see TrendCsv) growing a row at a
// time, so that however the tool ends (a crash, kill -9, a power cut) the
// file is whole rows only. Each row goes to the system in one write, and a
// row that could not be written whole (a full disk) is cut off again before
// anything else happens; Sync() puts what is written on the disk.
class TrendRecordFile {
public:
    TrendRecordFile() = default;
    TrendRecordFile(const TrendRecordFile&) = delete;
    TrendRecordFile& operator=(const TrendRecordFile&) = delete;

    // Opens `path` for a recording: a new or empty file gets the byte order
    // mark and the header; a recording made before (the same header) is
    // continued after its last whole row, a row a power cut left unfinished
    // cut off; any other file is refused and left as it is, and so is a
    // recording another program holds. Returns why it failed, or nothing.
    QString Open(const QString& path);
    bool IsOpen() const { return file_.IsOpen(); }
    // Whether Open() continued a recording that held rows.
    bool Continued() const { return continued_; }

    // One row with its line end, whole or not at all. Returns why it failed.
    QString Append(const QByteArray& row);
    // Waits until what is written is on the disk. May run on another thread
    // than Append(). Returns why it failed.
    QString Sync() const;
    void Close() { file_.Close(); }

private:
    QString Refuse(const QString& why);
    QString Prepare();

    RecordFileHandle file_;
    qint64 whole_ = 0; // bytes of whole rows (and header) in the file
    bool continued_ = false;
};
