#include "SqlProblem.h"

#include <QSqlError>

namespace {

// SQLite's primary result codes (the low byte of an extended one).
constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;
constexpr int kSqliteReadOnly = 8;
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteFull = 13;
constexpr int kSqliteCantOpen = 14;
constexpr int kSqliteIoError = 10;
// The WAL index could not grow: what a full disk looks like when it is the
// first thing a write needs.
constexpr int kSqliteIoErrShmSize = kSqliteIoError | (19 << 8);
constexpr int kSqliteNotADatabase = 26;

SqlProblem::Kind SqliteKind(int code) {
    if (code == kSqliteIoErrShmSize)
        return SqlProblem::Kind::Full;
    switch (code & 0xFF) {
    case kSqliteBusy:
    case kSqliteLocked:
        return SqlProblem::Kind::Busy;
    case kSqliteReadOnly:
        return SqlProblem::Kind::ReadOnly;
    case kSqliteCorrupt:
    case kSqliteNotADatabase:
        return SqlProblem::Kind::Corrupt;
    case kSqliteFull:
        return SqlProblem::Kind::Full;
    case kSqliteCantOpen:
        return SqlProblem::Kind::CannotOpen;
    case kSqliteIoError:
        return SqlProblem::Kind::IoError;
    default:
        return SqlProblem::Kind::Other;
    }
}

// PostgreSQL's SQLSTATE: class 08 is the connection, 53100 a full disk on
// the server, 57P0x the server shutting down, 57014 a statement cancelled
// (by the statement timeout the store sets), 55P03 a lock not had in time.
SqlProblem::Kind PostgresKind(const QString& state, QSqlError::ErrorType type) {
    if (type == QSqlError::ConnectionError || state.startsWith(QLatin1String("08")) ||
        state.startsWith(QLatin1String("57P")))
        return SqlProblem::Kind::CannotOpen;
    if (state == QLatin1String("53100"))
        return SqlProblem::Kind::Full;
    if (state == QLatin1String("57014"))
        return SqlProblem::Kind::NoAnswer;
    if (state == QLatin1String("55P03"))
        return SqlProblem::Kind::Busy;
    return SqlProblem::Kind::Other;
}

} // namespace

SqlProblem ProblemOf(const QSqlError& error, SqlDialect dialect) {
    if (!error.isValid())
        return {};
    QString detail = error.databaseText().trimmed();
    if (detail.isEmpty())
        detail = error.driverText().trimmed();
    bool number = false;
    const int code = error.nativeErrorCode().toInt(&number);
    const SqlProblem::Kind kind = dialect == SqlDialect::Sqlite
                                      ? (number ? SqliteKind(code) : SqlProblem::Kind::Other)
                                      : PostgresKind(error.nativeErrorCode(), error.type());
    return {kind, detail};
}
