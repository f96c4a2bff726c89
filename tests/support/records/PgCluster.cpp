/*
 * Runs a disposable PostgreSQL server for tests, driving the installed server programs as child
 * processes. Create does the setup in one fixed order: password file, initdb, appended config with
 * a freshly picked port, pg_ctl start, then the database through psql. Run wraps every server
 * program, switching to the postgres user when the process is root. Query and HoldLock talk to the
 * running server through psql, using port_, which only Create sets. running_ is shared by Start,
 * Stop and the destructor, which stops a server still running.
 */
#include "PgCluster.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QVersionNumber>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// kUser is both the superuser initdb makes (-U) and the login psql uses; kDatabase is made last in
// Create and is the one Query connects to afterwards.
const QString kUser = QStringLiteral("qx57");
const QString kDatabase = QStringLiteral("records");

// A port no one listens on now: the kernel's pick for a socket bound to 0.
int FreePort() {
    // Returns 0 when the socket cannot be made, bound or named; the socket is closed before
    // returning, so the server binds the port itself later.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // getsockname both reads and rewrites this length.
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// Null when not root, and also when root but no postgres user exists; Create tells these apart by
// checking geteuid again.
const passwd* ServerUser() {
    return ::geteuid() == 0 ? ::getpwnam("postgres") : nullptr;
}

} // namespace

// Versions compare as numbers, so with folders "13" and "16" both holding initdb, "16/bin" wins. A
// folder name that does not parse gives a null version, which is never greater than the starting
// null, so it is never picked.
QString PgCluster::ServerPrograms() {
    QString best;
    QVersionNumber bestVersion;
    const QDir root(QStringLiteral("/usr/lib/postgresql"));
    for (const QString& version : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString bin = root.filePath(version + QStringLiteral("/bin"));
        const QVersionNumber number = QVersionNumber::fromString(version);
        if (QFile::exists(bin + QStringLiteral("/initdb")) && number > bestVersion) {
            best = bin;
            bestVersion = number;
        }
    }
    return best;
}

// Resolved once; an empty bin_ makes Create fail before touching anything.
PgCluster::PgCluster() : bin_(ServerPrograms()) {}

// Immediate mode, with any error discarded; only when Start succeeded and Stop has not. The folder
// itself goes afterwards, with dir_.
PgCluster::~PgCluster() {
    if (running_) {
        QString why;
        Run(bin_ + QStringLiteral("/pg_ctl"),
            {QStringLiteral("-D"), dir_.filePath(QStringLiteral("data")), QStringLiteral("-m"),
             QStringLiteral("immediate"), QStringLiteral("stop")},
            why);
    }
}

QString PgCluster::Password() {
    return QStringLiteral("qx57-test-only");
}

QString PgCluster::Address() const {
    return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(kUser).arg(port_).arg(kDatabase);
}

// Output and errors are merged, so `why` carries both. A timeout after 120 s, a crash or a nonzero
// exit all count as failure.
bool PgCluster::Run(const QString& program, const QStringList& args, QString& why) const {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(dir_.path()); // one the server's user may enter
    if (const passwd* user = ServerUser())
        process.start(QStringLiteral("runuser"),
                      QStringList{QStringLiteral("-u"), QString::fromLocal8Bit(user->pw_name),
                                  QStringLiteral("--"), program} +
                          args);
    else
        process.start(program, args);
    if (!process.waitForFinished(120'000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        why =
            QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(process.readAll()));
        return false;
    }
    return true;
}

bool PgCluster::Create(QString& why, bool durable) {
    if (bin_.isEmpty() || !dir_.isValid()) {
        why = QStringLiteral("no PostgreSQL server installed, or no temporary folder");
        return false;
    }
    const passwd* user = ServerUser();
    // As root the server programs must run as postgres; without that user, nothing can run.
    if (::geteuid() == 0 && !user) {
        why = QStringLiteral("running as root, but there is no user postgres to run the server");
        return false;
    }
    // initdb reads the superuser's password from this file through --pwfile.
    QFile passwordFile(dir_.filePath(QStringLiteral("password")));
    if (!passwordFile.open(QIODevice::WriteOnly) || passwordFile.write(Password().toUtf8()) < 0) {
        why = QStringLiteral("cannot write the password file");
        return false;
    }
    passwordFile.close();
    // The temporary folder and the password file go to postgres, so initdb running as that user
    // can create data/ inside and read the password.
    if (user)
        for (const QString& path : {dir_.path(), passwordFile.fileName()})
            if (::chown(QFile::encodeName(path).constData(), user->pw_uid, user->pw_gid) != 0) {
                why = QStringLiteral("cannot hand %1 to postgres").arg(path);
                return false;
            }
    QStringList init{QStringLiteral("-D"),
                     dir_.filePath(QStringLiteral("data")),
                     QStringLiteral("-U"),
                     kUser,
                     QStringLiteral("--pwfile=") + passwordFile.fileName(),
                     QStringLiteral("--auth=scram-sha-256"),
                     QStringLiteral("-E"),
                     QStringLiteral("UTF8"),
                     QStringLiteral("--no-locale")};
    if (!durable)
        init << QStringLiteral("--no-sync");
    if (!Run(bin_ + QStringLiteral("/initdb"), init, why))
        return false;
    // Appended after initdb's defaults; PostgreSQL takes the last setting of a name, so these
    // override them.
    QFile config(dir_.filePath(QStringLiteral("data/postgresql.conf")));
    if (!config.open(QIODevice::Append)) {
        why = QStringLiteral("cannot write postgresql.conf");
        return false;
    }
    // The socket directory is inside dir_, so the server never needs write access to the system's
    // socket folder.
    port_ = FreePort();
    config.write(QStringLiteral("listen_addresses = '127.0.0.1'\nport = %1\n"
                                "unix_socket_directories = '%2'\n")
                     .arg(port_)
                     .arg(dir_.path())
                     .toUtf8());
    // Without durable, the server skips syncing writes to disk, which only matters if the machine
    // itself crashes.
    if (!durable)
        config.write("fsync = off\nsynchronous_commit = off\nfull_page_writes = off\n");
    config.close();
    if (!Start(why))
        return false;
    QStringList rows;
    // Query sees the CREATE DATABASE prefix and connects to "postgres" for this one statement,
    // since the database does not exist yet.
    return Query(QStringLiteral("CREATE DATABASE %1").arg(kDatabase), rows, why);
}

// -w makes pg_ctl return only once the server accepts connections, so running_ is true only for a
// server that is up.
bool PgCluster::Start(QString& why) {
    running_ = Run(bin_ + QStringLiteral("/pg_ctl"),
                   {QStringLiteral("-D"), dir_.filePath(QStringLiteral("data")),
                    QStringLiteral("-l"), dir_.filePath(QStringLiteral("server.log")),
                    QStringLiteral("-w"), QStringLiteral("start")},
                   why);
    return running_;
}

bool PgCluster::Stop(QString& why) {
    const bool stopped =
        Run(bin_ + QStringLiteral("/pg_ctl"),
            {QStringLiteral("-D"), dir_.filePath(QStringLiteral("data")), QStringLiteral("-m"),
             QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")},
            why);
    // Cleared only when the stop succeeded; a failed stop leaves the destructor to try again.
    running_ = running_ && !stopped;
    return stopped;
}

// -X skips any psqlrc, -A and -t give bare unaligned rows, and ON_ERROR_STOP makes an SQL error
// end psql with a nonzero exit. The password comes in psql's own environment.
bool PgCluster::Query(const QString& sql, QStringList& rows, QString& why) const {
    QProcess psql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), Password());
    psql.setProcessEnvironment(env);
    // The database "records" may not exist yet: the first query makes it.
    const bool made = !sql.startsWith(QLatin1String("CREATE DATABASE"));
    psql.start(bin_ + QStringLiteral("/psql"),
               {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                QString::number(port_), QStringLiteral("-U"), kUser, QStringLiteral("-d"),
                made ? kDatabase : QStringLiteral("postgres"), QStringLiteral("-X"),
                QStringLiteral("-A"), QStringLiteral("-t"), QStringLiteral("-v"),
                QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-c"), sql});
    if (!psql.waitForFinished(60'000) || psql.exitStatus() != QProcess::NormalExit ||
        psql.exitCode() != 0) {
        why = QStringLiteral("psql failed: %1")
                  .arg(QString::fromLocal8Bit(psql.readAllStandardError()));
        return false;
    }
    // Output such as "t1|3\nt2|1\n" becomes {"t1|3", "t2|1"}; empty lines are dropped, so a
    // statement returning nothing gives no rows.
    rows = QString::fromUtf8(psql.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    return true;
}

// psql reads statements from its standard input, which stays open, so the transaction and its lock
// last as long as the returned process. The caller owns that process.
std::unique_ptr<QProcess> PgCluster::HoldLock(const QString& table, QString& why) const {
    auto psql = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), Password());
    psql->setProcessEnvironment(env);
    psql->start(bin_ + QStringLiteral("/psql"),
                {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                 QString::number(port_), QStringLiteral("-U"), kUser, QStringLiteral("-d"),
                 kDatabase, QStringLiteral("-X"), QStringLiteral("-A"), QStringLiteral("-t"),
                 QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1")});
    psql->write(QStringLiteral("BEGIN; LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE; SELECT 'locked';\n")
                    .arg(table)
                    .toUtf8());
    QByteArray said;
    // Reads output until the SELECT's marker appears, giving up after 30 s with no new data.
    while (!said.contains("locked") && psql->waitForReadyRead(30'000))
        said += psql->readAllStandardOutput();
    if (!said.contains("locked")) {
        why = QStringLiteral("psql did not take the lock: %1")
                  .arg(QString::fromLocal8Bit(psql->readAllStandardError()));
        return nullptr;
    }
    return psql;
}

// `prefix` goes straight into the LIKE pattern, so "A" matches every tag starting with A.
QStringList PgCluster::TagCounts(const QString& prefix) const {
    QStringList rows;
    QString why;
    if (!Query(QStringLiteral("SELECT tag, count(*) FROM records WHERE tag LIKE '%1%' "
                              "GROUP BY tag ORDER BY tag")
                   .arg(prefix),
               rows, why))
        qWarning("%s", qPrintable(why));
    // Sorted again as plain strings of "tag|count".
    rows.sort();
    return rows;
}

// The server is created non-durable. The variables are set for this whole process, so every later
// client in the test finds the password in PGPASSWORD and no password file.
std::unique_ptr<PgCluster> PgCluster::ForTest(const QString& noPgpass, QString& why) {
    auto server = std::make_unique<PgCluster>();
    if (!server->Create(why))
        return nullptr;
    qputenv("PGPASSWORD", Password().toUtf8());
    qputenv("PGPASSFILE", QFile::encodeName(noPgpass));
    return server;
}
