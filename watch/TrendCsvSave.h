#pragma once

#include "TrendCsv.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

class QThread;

// "保存数据…" away from the window's thread: the CSV of the readings as they
// stood when the save began (a copy, so the trend goes on meanwhile),
// written through a temporary file on a thread of its own. A week of
// readings takes seconds to write; the window stays responsive throughout.
class TrendCsvSave : public QObject {
    Q_OBJECT
public:
    TrendCsvSave(const TrendReadings& readings, const QString& path, QObject* parent = nullptr);
    // A save still running is cancelled and waited for.
    ~TrendCsvSave() override;

    void Start();
    // Stops the save after the piece being written; it then ends Cancelled
    // with neither the file nor a temporary left.
    void Cancel();
    const QString& Path() const { return path_; }

signals:
    // Whole percent of the readings written, each once.
    void Progressed(int percent);
    void Finished(const TrendCsv::SaveResult& result);

private:
    const TrendReadings readings_;
    const QString path_;
    std::atomic<bool> cancelled_{false};
    TrendCsv::SaveResult result_;
    std::unique_ptr<QThread> thread_;
};
