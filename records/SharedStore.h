#pragma once

#include "RecordTable.h"
#include "StoreAddress.h"

#include <functional>
#include <memory>

class Connection;

// The records on a PostgreSQL server, shared by the benches of a floor.
// The connection is made when first needed and kept; one that has broken
// (the server restarted, the network gone) is dropped and made again once.
class SharedStore {
public:
    explicit SharedStore(StoreAddress address);
    ~SharedStore();

    const StoreAddress& Address() const { return address_; }

    // Runs `work` on the server. Returns what to tell the user when it could
    // not be done, else "".
    QString Run(const std::function<SqlProblem(RecordTable&)>& work);

private:
    SqlProblem Connect();
    // The table goes first: it holds the connection's database.
    void Drop();
    QString Message(const SqlProblem& problem) const;

    StoreAddress address_;
    std::unique_ptr<Connection> connection_;
    std::unique_ptr<RecordTable> table_;
};
