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
    static constexpr int kSchemaVersion = 3;

    RecordTable(QSqlDatabase db, SqlDialect dialect) : db_(std::move(db)), dialect_(dialect) {}

    // Makes the tables the first time and brings older ones up to this
    // version, adding to them only, so every record stays as it was;
    // refuses tables of a newer version.
    SqlProblem Prepare();

    // Writes the record and returns its id here, or the id of the record
    // already stored under its uid. With `toSend` its uid also goes into
    // the outbox, in the same transaction.
    SqlProblem Insert(const CommissioningRecord& record, bool toSend, qint64& id);

    // Which records: every one, or those waiting in the outbox.
    enum class Scope { All, Waiting };

    // The records the filter finds, newest first, in short or whole.
    SqlProblem List(const RecordFilter& filter, Scope scope, std::vector<RecordSummary>& out);
    SqlProblem ListWhole(const RecordFilter& filter, Scope scope,
                         std::vector<CommissioningRecord>& out);
    // At most `limit` records whose uid begins with `prefix` (as UidPrefix
    // gives it), or is it.
    SqlProblem Find(const QString& prefix, int limit, std::vector<CommissioningRecord>& out);

    // The records waiting in the outbox, oldest first.
    SqlProblem Waiting(std::vector<CommissioningRecord>& out);
    // Takes a record out of the outbox once the shared store holds it.
    SqlProblem MarkSent(const QUuid& uid);

    // Whether the tables are there (`made`), without making them: for a
    // connection that may not write. Refuses tables of a newer version.
    SqlProblem Readable(bool& made);

private:
    // Where a list's records come from, their waiting mark, and which.
    struct Selection {
        QString from;
        QString waiting; // a column: true for a record in the outbox
        QString where;
        QVariantList values;
    };
    Selection Select(const RecordFilter& filter, Scope scope) const;
    // Whole records of `selection`, `rest` after its FROM (WHERE, ORDER, LIMIT).
    SqlProblem Records(const Selection& selection, const QString& rest, const QVariantList& values,
                       std::vector<CommissioningRecord>& out);

    void ForwardOnly(QSqlQuery& query) const;
    SqlProblem Exec(const QString& statement);
    SqlProblem InTransaction(const std::function<SqlProblem()>& work);
    SqlProblem HasVersionTable(bool& has);
    SqlProblem Version(int& version);
    SqlProblem CreateTables();
    SqlProblem Upgrade(int from);

    QSqlDatabase db_;
    SqlDialect dialect_;
    // The version of the tables as last looked at or brought up to date.
    int version_ = kSchemaVersion;
};
