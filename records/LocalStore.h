#pragma once

#include "RecordTable.h"

#include <QString>
#include <functional>
#include <memory>

class Connection;

// The records in one SQLite file, shared by the window and any number of
// qx57ctl benches: WAL, so readers never wait, and a busy timeout while
// another program writes. The connection is kept between operations, and
// made again when the file's name no longer leads to the file it has open
// (another program set a damaged file aside) or an operation failed.
class LocalStore {
public:
    explicit LocalStore(QString path);
    ~LocalStore();

    const QString& Path() const { return path_; }

    // Whether an operation's changes must be on the disk before it returns
    // (a record), or may follow shortly (a mark whose loss in a power cut
    // only costs a second send, which the server ignores).
    enum class Durability { Synced, Lazy };

    // Runs `work` on the file, made with its folder where need be. When the
    // file turns out not to be a database or to be damaged, it is renamed
    // beside itself untouched (records.sqlite.corrupt-<time>), a new one is
    // started, `work` runs once more on it and `notice` says what was done.
    // Returns what to tell the user when `work` could not be done, else "".
    QString Run(const std::function<SqlProblem(RecordTable&)>& work, QString& notice,
                Durability durability = Durability::Synced);

    // Runs `work`, which only reads, on the file as it is. A file not made
    // yet holds no records: `work` is not run and nothing is made. A file
    // that cannot be written (a read-only folder or disk, a full disk) is
    // read through a connection of its own that writes nothing, and
    // `notice` says which it is. Returns what to tell the user when `work`
    // could not be done, else "".
    QString Read(const std::function<SqlProblem(RecordTable&)>& work, QString& notice);

private:
    SqlProblem RunOnce(const std::function<SqlProblem(RecordTable&)>& work, Durability durability);
    SqlProblem Connect();
    SqlProblem ConnectOnce();
    // `work` on a connection that only reads, made for it and closed after.
    SqlProblem ReadOnly(const std::function<SqlProblem(RecordTable&)>& work);
    void Drop();
    // Under a lock beside the file: when the file is still damaged (another
    // program may have set it aside first), moves it and its journal aside.
    // Returns the message for a failure, else ""; `notice` on a move.
    QString SetAside(QString& notice);
    QString Message(const SqlProblem& problem) const;
    QString Folder() const;

    QString path_;
    std::unique_ptr<Connection> connection_;
    std::unique_ptr<RecordTable> table_;
    QByteArray fileId_; // the open file's identity, to notice a rename
};
