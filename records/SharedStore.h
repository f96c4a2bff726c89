#pragma once

#include "RecordTable.h"
#include "StoreAddress.h"

#include <QDeadlineTimer>
#include <functional>
#include <memory>

class Connection;

// The records on a PostgreSQL server, shared by the benches of a floor.
// The connection is made when first needed and kept; one that has broken
// (the server restarted, the network gone) is dropped and made again once.
//
// No wait on the server is without a bound: each operation is given a
// deadline, which ends the connect (its timeout), every statement (a
// statement timeout on the server's side, and the socket shut on this one
// when the server does not answer at all, ServerWatch) and a dead network
// (TCP keepalive and user timeout).
class SharedStore {
public:
    // `waitMs`: the most one operation may wait for the server.
    SharedStore(StoreAddress address, int waitMs);
    ~SharedStore();

    const StoreAddress& Address() const { return address_; }
    int WaitMs() const { return waitMs_; }

    // Asked from another thread while the server is waited on; true ends
    // the wait at once (a Ctrl+C). A connect under way ends within its
    // timeout.
    void SetStopCheck(std::function<bool()> stopped) { stopped_ = std::move(stopped); }

    // Runs `work` on the server, giving up at `deadline`. What went wrong,
    // if anything; Message() says it to the user.
    SqlProblem Run(const std::function<SqlProblem(RecordTable&)>& work, QDeadlineTimer deadline);
    QString Message(const SqlProblem& problem) const;

private:
    SqlProblem Connect(QDeadlineTimer deadline);
    // `work` on the open connection, watched until `deadline`.
    SqlProblem Watched(const std::function<SqlProblem(RecordTable&)>& work,
                       QDeadlineTimer deadline);
    // The table goes first: it holds the connection's database.
    void Drop();

    StoreAddress address_;
    int waitMs_;
    std::function<bool()> stopped_;
    std::unique_ptr<Connection> connection_;
    std::unique_ptr<RecordTable> table_;
};
