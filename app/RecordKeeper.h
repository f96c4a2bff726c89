#pragma once

#include "RecordStore.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class QThread;

// The address of the shared record store in the tool's settings file:
// [Records] Store=. Empty when absent: the local file alone. Only the
// address: a password comes from ~/.pgpass or PGPASSWORD, never from here.
QString RecordStoreAddress();

// The window's record store on a thread of its own: every call returns at
// once and its answer comes as a signal on the caller's thread, however
// long the database takes (a busy file; a server that does not answer costs
// the store's bound, SharedStoreWaitMs, and the record waits locally).
// Calls are done one after another in the order made. Closing ends a wait
// for the server at once, the record left waiting in the local file, and
// waits for one being written there; lists and loads not yet begun are
// dropped.
class RecordKeeper : public QObject {
    Q_OBJECT
public:
    // The store the settings file names ([Records] Store=; empty or absent:
    // the local file alone), run on a thread of its own so the window never
    // waits for the database. An address the store refuses is said in a
    // message box, and the local file is used alone.
    explicit RecordKeeper(const QString& storeAddress,
                          const QString& localFile = DefaultRecordFile(),
                          QObject* parent = nullptr);
    ~RecordKeeper() override;

    void Store(const CommissioningRecord& record); // -> Stored
    void List(const RecordFilter& filter);         // -> Listed
    void Load(const QUuid& uid);                   // -> Loaded

    // The same, answered to `done` alone (not the signals) while `context`
    // lives: for a window that must tell its own answers from another's.
    void List(const RecordFilter& filter, QObject* context,
              std::function<void(const ListResult&)> done);
    void Load(const QUuid& uid, QObject* context, std::function<void(const LoadResult&)> done);

signals:
    void Stored(const StoreResult& result);
    void Listed(const ListResult& result);
    void Loaded(const LoadResult& result);

private:
    // Runs `job` on the store's thread and `done` with its result on this
    // object's thread, unless `context` has gone by then.
    template <class Result>
    void Run(std::function<Result(RecordStore&)> job, QObject* context,
             std::function<void(const Result&)> done);
    void Open(const QString& storeAddress, const QString& localFile);

    std::unique_ptr<QThread> thread_;
    QObject* worker_ = nullptr; // lives on thread_: where the jobs run
    // Made, used and destroyed on thread_ only.
    std::unique_ptr<RecordStore> store_;
    std::atomic<bool> closing_{false};
};
