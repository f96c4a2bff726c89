#pragma once

#include "CommissioningRecord.h"
#include "RecordList.h"
#include "SqlProblem.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <functional>
#include <optional>
#include <vector>

// The records on one open database connection, local or shared: the same
// tables in both, every value bound, every record written in one
// transaction.
//   schema_version  the versions these tables have been brought to
//   records         one row per record; uid is unique, so a record that
//                   arrives twice is kept once
//   outbox          the uids of local records the shared store has not
//                   yet confirmed (empty on the server)
// Version 2 added the column records.calibrations.
class RecordTable {
public:
    static constexpr int kSchemaVersion = 2;

    RecordTable(QSqlDatabase db, SqlDialect dialect) : db_(std::move(db)), dialect_(dialect) {}

    // Makes the tables the first time and brings older ones up to this
    // version, adding to them only, so every record stays as it was;
    // refuses tables of a newer version.
    SqlProblem Prepare();

    // Writes the record and returns its id here, or the id of the record
    // already stored under its uid. With `toSend` its uid also goes into
    // the outbox, in the same transaction.
    SqlProblem Insert(const CommissioningRecord& record, bool toSend, qint64& id);

    SqlProblem List(const RecordFilter& filter, std::vector<RecordSummary>& out);
    // A record by its id here; `found` is false when there is none.
    SqlProblem Load(qint64 id, CommissioningRecord& out, bool& found);

    // The records waiting in the outbox, oldest first.
    SqlProblem Waiting(std::vector<CommissioningRecord>& out);
    // Takes a record out of the outbox once the shared store holds it.
    SqlProblem MarkSent(const QUuid& uid);

private:
    void ForwardOnly(QSqlQuery& query) const;
    SqlProblem Exec(const QString& statement);
    SqlProblem InTransaction(const std::function<SqlProblem()>& work);
    SqlProblem HasVersionTable(bool& has);
    SqlProblem Version(int& version);
    SqlProblem CreateTables();
    SqlProblem Upgrade(int from);
    SqlProblem Records(const QString& where, const QVariantList& values,
                       std::vector<CommissioningRecord>& out);

    QSqlDatabase db_;
    SqlDialect dialect_;
};
