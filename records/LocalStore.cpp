#include "LocalStore.h"

#include "Connection.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QThread>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// How long a writer waits for another to finish before it gives up.
constexpr int kBusyTimeoutMs = 10'000;
constexpr int kConnectRetryMs = 20;
// Free space below which a disk error is taken for a full disk.
constexpr qint64 kLowSpaceBytes = 1 << 20;
// How long a program that is setting a damaged file aside may take.
constexpr int kSetAsideWaitMs = 30'000;

// SQLite's companions of the file: the write-ahead log and its index.
const QStringList kCompanions{QStringLiteral("-wal"), QStringLiteral("-shm")};

SqlProblem Pragma(QSqlDatabase& db, const QString& pragma) {
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA ") + pragma))
        return ProblemOf(query.lastError(), SqlDialect::Sqlite);
    return {};
}

// The file's connection with the settings every use needs.
SqlProblem Open(Connection& connection, const QString& path) {
    QSqlDatabase& db = connection.Db();
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    if (!db.open())
        return ProblemOf(db.lastError(), SqlDialect::Sqlite);
    // WAL: readers never wait for a writer, writers queue. FULL: a stored
    // record survives a power cut, not only a crash.
    if (SqlProblem problem = Pragma(db, QStringLiteral("journal_mode = WAL")))
        return problem;
    return Pragma(db, QStringLiteral("synchronous = FULL"));
}

// Whether the file at `path` is (still) damaged: SQLite's own check.
bool Damaged(const QString& path) {
    if (!QFileInfo::exists(path))
        return false;
    Connection connection(QStringLiteral("QSQLITE"));
    if (SqlProblem problem = Open(connection, path))
        return problem.kind == SqlProblem::Kind::Corrupt;
    QSqlQuery check(connection.Db());
    if (!check.exec(QStringLiteral("PRAGMA quick_check")))
        return ProblemOf(check.lastError(), SqlDialect::Sqlite).kind == SqlProblem::Kind::Corrupt;
    return !check.next() || check.value(0).toString() != QLatin1String("ok");
}

// Device and inode of the file a name leads to now; empty when there is
// none, or where the system does not tell (then every operation connects
// anew, which is always right, only slower).
QByteArray FileId(const QString& path) {
#ifdef Q_OS_UNIX
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) == 0)
        return QByteArray::number(quint64(status.st_dev)) + ':' +
               QByteArray::number(quint64(status.st_ino));
#else
    Q_UNUSED(path);
#endif
    return QByteArray();
}

QString AsideName(const QString& path) {
    const QString base = path + QStringLiteral(".corrupt-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = base;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = base + u'-' + QString::number(n);
    return name;
}

} // namespace

QString LocalStore::Message(const SqlProblem& problem) const {
    const QString& d = problem.detail;
    switch (problem.kind) {
    case SqlProblem::Kind::None:
        return QString();
    case SqlProblem::Kind::Busy:
        return QStringLiteral("记录文件 %1 被其他程序长时间占用 (%2)").arg(path_, d);
    case SqlProblem::Kind::Full:
        return QStringLiteral("磁盘已满, 无法写入记录文件 %1 (%2)").arg(path_, d);
    case SqlProblem::Kind::IoError:
        // SQLite reports some writes that found the disk full only as an
        // I/O error; the free space tells.
        if (QStorageInfo(QFileInfo(path_).absolutePath()).bytesAvailable() < kLowSpaceBytes)
            return Message({SqlProblem::Kind::Full, d});
        return QStringLiteral("读写记录文件 %1 时磁盘出错 (%2)").arg(path_, d);
    case SqlProblem::Kind::ReadOnly:
        return QStringLiteral("记录文件 %1 不可写 (%2)").arg(path_, d);
    case SqlProblem::Kind::Corrupt:
        return QStringLiteral("记录文件 %1 已损坏 (%2)").arg(path_, d);
    case SqlProblem::Kind::CannotOpen:
        return QStringLiteral("无法打开记录文件 %1 (%2)").arg(path_, d);
    case SqlProblem::Kind::NewerSchema:
        return QStringLiteral("记录文件 %1 由较新版本的程序建立 (格式 %2), 本程序不能使用")
            .arg(path_, d);
    case SqlProblem::Kind::Other:
        return QStringLiteral("记录文件 %1 出错: %2").arg(path_, d);
    }
    return QString();
}

LocalStore::LocalStore(QString path) : path_(std::move(path)) {}

LocalStore::~LocalStore() {
    Drop();
}

void LocalStore::Drop() {
    table_.reset(); // holds the connection's database
    connection_.reset();
    fileId_.clear();
}

SqlProblem LocalStore::Connect() {
    // Two programs opening a new file at once: switching it to WAL and making
    // its tables can be refused at once, without SQLite's busy wait, to the
    // one that came second. It tries again until the busy timeout.
    const QDeadlineTimer deadline(kBusyTimeoutMs);
    for (;;) {
        SqlProblem problem = ConnectOnce();
        if (problem.kind != SqlProblem::Kind::Busy || deadline.hasExpired())
            return problem;
        QThread::msleep(kConnectRetryMs);
    }
}

SqlProblem LocalStore::ConnectOnce() {
    auto connection = std::make_unique<Connection>(QStringLiteral("QSQLITE"));
    if (SqlProblem problem = Open(*connection, path_))
        return problem;
    auto table = std::make_unique<RecordTable>(connection->Db(), SqlDialect::Sqlite);
    if (SqlProblem problem = table->Prepare())
        return problem;
    connection_ = std::move(connection);
    table_ = std::move(table);
    fileId_ = FileId(path_);
    return {};
}

SqlProblem LocalStore::RunOnce(const std::function<SqlProblem(RecordTable&)>& work,
                               Durability durability) {
    if (!table_ || fileId_.isEmpty() || FileId(path_) != fileId_) {
        Drop();
        if (SqlProblem problem = Connect()) {
            Drop();
            return problem;
        }
    } else if (SqlProblem problem = table_->Prepare()) { // a newer tool may have come since
        Drop();
        return problem;
    }
    const bool lazy = durability == Durability::Lazy;
    SqlProblem problem =
        lazy ? Pragma(connection_->Db(), QStringLiteral("synchronous = NORMAL")) : SqlProblem{};
    if (!problem)
        problem = work(*table_);
    if (lazy && !problem)
        problem = Pragma(connection_->Db(), QStringLiteral("synchronous = FULL"));
    if (problem)
        Drop(); // the next operation starts from a fresh connection
    return problem;
}

QString LocalStore::Run(const std::function<SqlProblem(RecordTable&)>& work, QString& notice,
                        Durability durability) {
    const QString folder = QFileInfo(path_).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("无法建立记录文件夹 %1").arg(folder);
    const SqlProblem problem = RunOnce(work, durability);
    if (problem.kind != SqlProblem::Kind::Corrupt)
        return Message(problem);
    if (const QString failed = SetAside(notice); !failed.isEmpty())
        return failed;
    return Message(RunOnce(work, durability));
}

QString LocalStore::SetAside(QString& notice) {
    QLockFile lock(path_ + QStringLiteral(".lock"));
    if (!lock.tryLock(kSetAsideWaitMs))
        return QStringLiteral("记录文件 %1 已损坏, 且无法取得它的锁文件").arg(path_);
    if (!Damaged(path_))
        return QString(); // set aside by another program meanwhile
    const QString aside = AsideName(path_);
    QFile file(path_);
    if (!file.rename(aside))
        return QStringLiteral("记录文件 %1 已损坏, 且无法移开 (%2)").arg(path_, file.errorString());
    // Its log goes with it: left behind, it would be replayed into the new file.
    for (const QString& companion : kCompanions) {
        QFile part(path_ + companion);
        if (part.exists() && !part.rename(aside + companion))
            return QStringLiteral("记录文件 %1 已损坏, 且无法移开它的日志 %2 (%3)")
                .arg(path_, part.fileName(), part.errorString());
    }
    notice = QStringLiteral("记录文件 %1 已损坏或不是记录库, 已原样移至 %2, 并新建了记录文件")
                 .arg(path_, aside);
    return QString();
}
