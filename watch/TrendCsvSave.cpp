/*
 * Runs TrendCsv::Save on a QThread of its own over the readings_ copy taken at construction.
 * Progress is turned into whole percents and emitted only when the percent changes. Cancel sets an
 * atomic flag that the progress callback reads. The result goes into result_ and reaches Finished
 * once the thread has ended.
 */
#include "TrendCsvSave.h"

#include <QThread>

TrendCsvSave::TrendCsvSave(const TrendReadings& readings, const QString& path, QObject* parent)
    : QObject(parent), readings_(readings), path_(path) {}

TrendCsvSave::~TrendCsvSave() {
    if (thread_) {
        Cancel();
        thread_->wait();
    }
}

void TrendCsvSave::Start() {
    if (thread_)
        return;
    thread_.reset(QThread::create([this] {
        int shown = -1;
        result_ = TrendCsv::Save(readings_, path_, [this, &shown](qint64 written, qint64 total) {
            // With no readings to write, the save counts as fully done.
            const int percent = total > 0 ? static_cast<int>(written * 100 / total) : 100;
            if (percent != shown)
                emit Progressed(shown = percent); // queued to the window's thread
            return !cancelled_.load();
        });
    }));
    // Emitted on the save's thread as it ends; handled here once it has.
    connect(thread_.get(), &QThread::finished, this, [this] { emit Finished(result_); });
    thread_->start();
}

void TrendCsvSave::Cancel() {
    cancelled_ = true;
}
