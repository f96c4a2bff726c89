#pragma once

#include <QSqlError>
#include <QString>

enum class SqlDialect { Sqlite, Postgres };

// What kept the database from doing what was asked, by what the user can
// do about it. The database's own words go along for the message.
struct SqlProblem {
    enum class Kind {
        None,
        Busy,        // another program holds the file longer than the busy timeout
        Full,        // no space left on the disk
        IoError,     // the disk failed a read or write
        ReadOnly,    // the file or its folder cannot be written
        Corrupt,     // not a database, or a damaged one
        CannotOpen,  // the file cannot be opened at all, or the server not reached
        NewerSchema, // made by a newer version of the tool
        NoAnswer,    // the server did not answer within the time allowed
        Stopped,     // the user stopped the wait (Ctrl+C)
        Other,
    };
    Kind kind = Kind::None;
    QString detail;

    explicit operator bool() const { return kind != Kind::None; }
};

SqlProblem ProblemOf(const QSqlError& error, SqlDialect dialect);
