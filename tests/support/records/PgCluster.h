#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class QProcess;

// A throw-away PostgreSQL server of the system's own packages (Debian's
// postgresql), in a temporary folder, on a free port of 127.0.0.1, with a
// database "records" owned by the user "qx57", who logs in by password.
// Run as root, the server's programs run as the user postgres (the server
// refuses root). Stopped and removed when this goes.
class PgCluster {
public:
    // The folder of initdb and pg_ctl of the newest installed server; empty
    // when no server is installed.
    static QString ServerPrograms();

    PgCluster();
    // For a test: a server made and started, and the password as a bench
    // has it: in PGPASSWORD, with no password file of the machine's
    // (PGPASSFILE names `noPgpass`, which does not exist). Null and `why`
    // when it failed.
    static std::unique_ptr<PgCluster> ForTest(const QString& noPgpass, QString& why);
    ~PgCluster();
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    // Makes the cluster, starts it and makes the database; false and `why`
    // when something failed. `durable`: the server syncs its writes, as a
    // real one does (the benchmark); tests run without.
    bool Create(QString& why, bool durable = false);
    bool Start(QString& why);
    bool Stop(QString& why);

    // postgresql://qx57@127.0.0.1:PORT/records
    QString Address() const;
    // The password, for PGPASSWORD.
    static QString Password();

    // Runs SQL through psql (the server's own client, not this tool's code)
    // and returns its rows, fields separated by '|'; false and `why` on an
    // error.
    bool Query(const QString& sql, QStringList& rows, QString& why) const;
    // Another session that takes `LOCK TABLE table IN ACCESS EXCLUSIVE MODE`
    // in a transaction it keeps open, as a job holding the server's tables
    // would: until the process returned goes (its input closed). Null and
    // `why` when the lock was not had.
    std::unique_ptr<QProcess> HoldLock(const QString& table, QString& why) const;

    // "tag|count" for every tag of the server's records that starts with
    // `prefix`, sorted; a failed query is logged and gives none.
    QStringList TagCounts(const QString& prefix) const;

private:
    bool Run(const QString& program, const QStringList& args, QString& why) const;

    QTemporaryDir dir_;
    QString bin_;
    int port_ = 0;
    bool running_ = false;
};
