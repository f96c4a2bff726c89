#pragma once

#include "TrendCsv.h"
#include "TrendRecordFile.h"

#include <QObject>
#include <QString>
#include <condition_variable>
#include <mutex>
#include <thread>

// "记录到文件…": while continuous reading runs, each row of readings goes
// into a CSV file as it comes (the trend's columns, as "保存数据…" writes
// them), handed to the system at once, so a crash or kill -9 loses nothing
// that came, and put on the disk by a thread of its own, so a power cut
// loses at most the rows of the last moments and the window never waits
// for the disk. While continuous reading is stopped (switched off, the port
// closed or lost, a search) the recording waits, the file open, and goes on
// when reading starts again. A write that fails (a full disk) ends it; the
// file then holds whole rows up to the last one written.
class TrendRecorder : public QObject {
    Q_OBJECT
public:
    enum class State {
        Off,
        Waiting,   // a file is open, continuous reading is not running
        Recording, // rows go into the file
    };

    explicit TrendRecorder(QObject* parent = nullptr);
    // Ends a recording: what was written is put on the disk first.
    ~TrendRecorder() override;

    // Starts recording into `path` (see TrendRecordFile::Open). Returns why
    // it could not, or nothing.
    QString Start(const QString& path);
    // Ends the recording: the rows written are put on the disk, the file closed.
    void Stop();
    void SetReadingRuns(bool runs);
    // The readings that came at `timeMs`; recorded while State::Recording.
    void Take(qint64 timeMs, const TrendCsv::RowCells& cells);

    State CurrentState() const;
    const QString& Path() const { return path_; }
    // Rows written in this recording (a continued file held more before).
    qint64 Rows() const { return rows_; }
    bool Continued() const { return file_.Continued(); }

signals:
    // The state or the rows changed.
    void Changed();
    // A write or a sync failed and ended the recording.
    void Failed(const QString& why);

private:
    void SyncLoop();
    void Fail(const QString& why);

    TrendRecordFile file_;
    QString path_;
    bool readingRuns_ = false;
    qint64 rows_ = 0;

    // Between this thread and the one that syncs.
    std::mutex mutex_;
    std::condition_variable wake_;
    quint64 written_ = 0; // writes made, and those on the disk
    quint64 synced_ = 0;
    bool stopping_ = false;
    std::thread syncer_;
};
