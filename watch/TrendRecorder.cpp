/*
 * Rows are written on the object's thread, and a worker thread puts them on the disk. The counters
 * written_ and synced_ are shared under mutex_. Take raises written_ and wakes the worker, which
 * syncs and then sets synced_ to the count it saw before the sync. The loop ends only when
 * stopping_ is set and the counters match, so Stop's join follows a final sync. A failed sync is
 * sent back to the object's thread, where Fail stops the recording.
 */
#include "TrendRecorder.h"

#include <QMetaObject>

TrendRecorder::TrendRecorder(QObject* parent) : QObject(parent) {}

TrendRecorder::~TrendRecorder() {
    Stop();
}

QString TrendRecorder::Start(const QString& path) {
    Stop();
    if (const QString why = file_.Open(path); !why.isEmpty())
        return why;
    path_ = path;
    rows_ = 0;
    // Starting above synced_ makes the worker sync at once what Open wrote.
    written_ = 1; // the header, or the cut-off end of a continued file
    synced_ = 0;
    stopping_ = false;
    syncer_ = std::thread([this] { SyncLoop(); });
    emit Changed();
    return QString();
}

void TrendRecorder::Stop() {
    if (!file_.IsOpen())
        return;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    syncer_.join(); // after its last sync
    file_.Close();
    emit Changed();
}

void TrendRecorder::SetReadingRuns(bool runs) {
    if (readingRuns_ == runs)
        return;
    readingRuns_ = runs;
    if (file_.IsOpen())
        emit Changed();
}

TrendRecorder::State TrendRecorder::CurrentState() const {
    if (!file_.IsOpen())
        return State::Off;
    return readingRuns_ ? State::Recording : State::Waiting;
}

void TrendRecorder::Take(qint64 timeMs, const TrendCsv::RowCells& cells) {
    if (CurrentState() != State::Recording)
        return;
    if (const QString why = file_.Append(TrendCsv::Row(timeMs, cells).toUtf8() + "\r\n");
        !why.isEmpty())
        return Fail(why);
    ++rows_;
    {
        const std::lock_guard lock(mutex_);
        ++written_;
    }
    wake_.notify_one();
    emit Changed();
}

void TrendRecorder::SyncLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // The predicate guards against spurious wakeups and a notify that came before the wait.
        wake_.wait(lock, [this] { return stopping_ || written_ != synced_; });
        if (written_ == synced_)
            return; // stopping, all on the disk
        // Rows taken during the sync raise written_ past target, so the loop goes round again for
        // them.
        const quint64 target = written_;
        lock.unlock();
        const QString why = file_.Sync();
        lock.lock();
        synced_ = target;
        if (!why.isEmpty()) {
            // Queued so that Fail, and the join in Stop, run on the object's thread; the worker
            // cannot join itself.
            QMetaObject::invokeMethod(
                this, [this, why] { Fail(why); }, Qt::QueuedConnection);
            return;
        }
    }
}

void TrendRecorder::Fail(const QString& why) {
    // A recording already stopped before the queued call ran gets no Failed signal.
    if (!file_.IsOpen())
        return;
    Stop();
    emit Failed(why);
}
