#pragma once

#include "CommissioningRecord.h"
#include "LocalStore.h"
#include "RecordList.h"
#include "SharedStore.h"
#include "StoreAddress.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The user's record file: records.sqlite in the tool's data folder
// ($XDG_DATA_HOME/qx57, by default ~/.local/share/qx57). The folder is
// named for the tool, not the running program, so the window and qx57ctl
// share one file.
QString DefaultRecordFile();

// The most one operation waits for the shared store, in milliseconds: 10 s,
// or the seconds (1 to 120) that QX57_STORE_WAIT gives. A server that
// answers at all answers a store in tens of milliseconds, and in a few
// seconds while it checkpoints or vacuums; past that it is taken for gone,
// and a record waits in the local file rather than hold up a bench.
int SharedStoreWaitMs();

struct StoreResult {
    enum class Outcome {
        Stored,      // in the chosen store
        KeptLocally, // the shared store was not reached: waits in the local file
        NotStored,
    };
    Outcome outcome = Outcome::NotStored;
    QUuid uid;       // the record's (ShortIdentity shows it)
    QString message; // what to tell the user; "" when there is nothing to tell
};

// A list of records, newest first; with a shared store the server's and,
// marked waiting, those still waiting in the local file.
template <class Item> struct Listing {
    // False when the list is not what was asked: nothing could be read, or
    // the server could not be had and `records` holds the local file's.
    bool ok = false;
    std::vector<Item> records;
    QString message; // why, or a notice (a file read read-only)
};
using ListResult = Listing<RecordSummary>;
using WholeListResult = Listing<CommissioningRecord>;

struct LoadResult {
    std::optional<CommissioningRecord> record;
    QString message; // why there is none, or a notice
};

// Where commissioning records are kept: the local file alone, or a shared
// PostgreSQL server with the local file as its waiting room. With a server,
// a record is first written locally and marked to be sent, then sent with
// every other record still waiting; the server keeps a record once however
// often it arrives (by its uid), so a crash between the server taking it
// and the mark being cleared sends nothing twice. A record is known by its
// uid everywhere (ShortIdentity); the stores' own numbers are theirs alone.
//
// Every call blocks until the database answers: up to the busy timeout of
// the local file (10 s), and the wait given for the server (its connect
// and every statement within it). Reading never writes the local file and
// reads one that cannot be written. A window calls it off its
// user-interface thread, and uses a store only on the thread that made it
// (Qt's SQL connections belong to one thread).
class RecordStore {
public:
    // The local file alone.
    explicit RecordStore(const QString& localFile = DefaultRecordFile());
    // The server, with `localFile` for what waits to be sent.
    explicit RecordStore(const StoreAddress& shared, const QString& localFile = DefaultRecordFile(),
                         int serverWaitMs = SharedStoreWaitMs());
    ~RecordStore();

    // From a store address as the settings file or --store give it: empty
    // for the local file alone. Null and `message` when it is refused.
    static std::unique_ptr<RecordStore> FromAddress(const QString& address, QString& message,
                                                    const QString& localFile = DefaultRecordFile(),
                                                    int serverWaitMs = SharedStoreWaitMs());

    bool Shared() const { return shared_ != nullptr; }
    QString LocalFile() const { return local_.Path(); }

    // Asked from another thread while the server is waited on; true ends
    // the wait (a Ctrl+C): a record stays waiting in the local file.
    void SetStopCheck(std::function<bool()> stopped);

    // Opens the local file now (made where need be), loading the database
    // driver. Returns what to tell of it: a damaged file set aside, or "";
    // a file that cannot be opened is told by Store().
    QString Open();

    // Stores the record (its uid made beforehand, see CommissioningRecord::New).
    // Storing the same record again keeps it once.
    StoreResult Store(const CommissioningRecord& record);
    // Sends the records that wait in the local file; what went wrong, or "".
    QString SendWaiting();

    ListResult List(const RecordFilter& filter = {});
    WholeListResult ListWhole(const RecordFilter& filter = {});
    // The record of that uid.
    LoadResult Load(const QUuid& uid);
    // The one record whose uid begins with what the technician typed (see
    // UidPrefix); none when no record or more than one does, said.
    LoadResult Find(const QString& identity);

private:
    QDeadlineTimer ServerDeadline() const;
    // Sends what waits, in one wait for the server; `sent` when the record
    // `uid` was among them, `problem` what kept the server from taking all.
    QString Send(const QUuid& uid, bool& sent, SqlProblem& problem);
    template <class Item>
    Listing<Item> Gather(const std::function<SqlProblem(RecordTable&, RecordTable::Scope,
                                                        std::vector<Item>&)>& fetch);

    LocalStore local_;
    std::unique_ptr<SharedStore> shared_;
};
