#pragma once

#include "CommissioningRecord.h"
#include "LocalStore.h"
#include "RecordList.h"
#include "SharedStore.h"
#include "StoreAddress.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

// The user's record file: records.sqlite in the tool's data folder
// ($XDG_DATA_HOME/qx57, by default ~/.local/share/qx57). The folder is
// named for the tool, not the running program, so the window and qx57ctl
// share one file.
QString DefaultRecordFile();

struct StoreResult {
    enum class Outcome {
        Stored,      // in the chosen store
        KeptLocally, // the shared store was not reached: waits in the local file
        NotStored,
    };
    Outcome outcome = Outcome::NotStored;
    qint64 id = 0;   // in the store that holds it now
    QString message; // what to tell the user; "" when there is nothing to tell
};

struct ListResult {
    bool ok = false;
    std::vector<RecordSummary> records;
    QString message;
};

struct LoadResult {
    std::optional<CommissioningRecord> record;
    QString message; // why there is none
};

// Where commissioning records are kept: the local file alone, or a shared
// PostgreSQL server with the local file as its waiting room. With a server,
// a record is first written locally and marked to be sent, then sent with
// every other record still waiting; the server keeps a record once however
// often it arrives (by its uid), so a crash between the server taking it
// and the mark being cleared sends nothing twice.
//
// Every call blocks until the database answers: up to the busy timeout of
// the local file (10 s) and the server's connect timeout (5 s). A window
// calls it off its user-interface thread, and uses a store only on the
// thread that made it (Qt's SQL connections belong to one thread).
class RecordStore {
public:
    // The local file alone.
    explicit RecordStore(const QString& localFile = DefaultRecordFile());
    // The server, with `localFile` for what waits to be sent.
    explicit RecordStore(const StoreAddress& shared,
                         const QString& localFile = DefaultRecordFile());
    ~RecordStore();

    // From a store address as the settings file or --store give it: empty
    // for the local file alone. Null and `message` when it is refused.
    static std::unique_ptr<RecordStore> FromAddress(const QString& address, QString& message,
                                                    const QString& localFile = DefaultRecordFile());

    bool Shared() const { return shared_ != nullptr; }
    QString LocalFile() const { return local_.Path(); }

    // Opens the local file now (made where need be), loading the database
    // driver. Returns what to tell of it: a damaged file set aside, or "";
    // a file that cannot be opened is told by Store().
    QString Open();

    // Stores the record (its uid made beforehand, see CommissioningRecord::New).
    // Storing the same record again keeps it once.
    StoreResult Store(const CommissioningRecord& record);
    // Sends the records that wait in the local file; what went wrong, or "".
    QString SendWaiting();

    // From the chosen store: the server's records with a server.
    ListResult List(const RecordFilter& filter = {});
    LoadResult Load(qint64 id);

private:
    // Sends what waits; `sentId` gets the server's id of the record `uid`
    // when it was among them.
    QString Send(const QUuid& uid, qint64& sentId);

    LocalStore local_;
    std::unique_ptr<SharedStore> shared_;
};
