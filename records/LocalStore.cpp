#include "LocalStore.h"

#include "Connection.h"
#include "FileProblem.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// How long a writer waits for another to finish before it gives up.
constexpr int kBusyTimeoutMs = 10'000;
constexpr int kConnectRetryMs = 20;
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

QString BusyTimeout() {
    return QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs);
}

// The file's connection with the settings every use needs.
SqlProblem Open(Connection& connection, const QString& path) {
    QSqlDatabase& db = connection.Db();
    db.setDatabaseName(path);
    db.setConnectOptions(BusyTimeout());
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

// What a file that cannot be written gets from SQLite: it may still be read.
bool WriteRefused(SqlProblem::Kind kind) {
    switch (kind) {
    case SqlProblem::Kind::ReadOnly:
    case SqlProblem::Kind::CannotOpen:
    case SqlProblem::Kind::Full:
    case SqlProblem::Kind::IoError:
        return true;
    case SqlProblem::Kind::None:
    case SqlProblem::Kind::Busy:
    case SqlProblem::Kind::Corrupt:
    case SqlProblem::Kind::NewerSchema:
    case SqlProblem::Kind::NoAnswer:
    case SqlProblem::Kind::Stopped:
    case SqlProblem::Kind::Other:
        break;
    }
    return false;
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

QString LocalStore::Folder() const {
    return QFileInfo(path_).absolutePath();
}

QString LocalStore::Message(const SqlProblem& problem) const {
    const QString& d = problem.detail;
    // The folder says more than the database's words ("unable to open
    // database file"): a read-only disk, no permission, a full disk.
    if (WriteRefused(problem.kind))
        if (const FileProblem::Folder state = FileProblem::FolderState(Folder());
            state != FileProblem::Folder::Writable)
            return QStringLiteral("记录文件 %1 不能写入: %2 (%3)")
                .arg(path_, FileProblem::FolderText(state, Folder()), d);
    switch (problem.kind) {
    case SqlProblem::Kind::None:
        return QString();
    case SqlProblem::Kind::Busy:
    case SqlProblem::Kind::NoAnswer:
    case SqlProblem::Kind::Stopped:
        return QStringLiteral("记录文件 %1 被其他程序长时间占用 (%2)").arg(path_, d);
    case SqlProblem::Kind::Full:
        return QStringLiteral("磁盘已满, 无法写入记录文件 %1 (%2)").arg(path_, d);
    case SqlProblem::Kind::IoError:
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
    const QString folder = Folder();
    if (!QDir().mkpath(folder))
        return QStringLiteral("无法建立记录文件夹 %1: %2")
            .arg(folder, FileProblem::FolderText(FileProblem::FolderState(folder), folder));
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

QString LocalStore::Read(const std::function<SqlProblem(RecordTable&)>& work, QString& notice) {
    if (!QFileInfo::exists(path_))
        return QString();
    // The kept connection, or a new one as a store makes it: it sets a
    // damaged file aside, and sees what another program writes meanwhile.
    const SqlProblem problem = RunOnce(work, Durability::Synced);
    if (!problem)
        return QString();
    if (problem.kind == SqlProblem::Kind::Corrupt) {
        // Set aside as a store would, and a new one started, which holds nothing yet.
        if (const QString failed = SetAside(notice); !failed.isEmpty())
            return failed;
        return Message(RunOnce(work, Durability::Synced));
    }
    if (!WriteRefused(problem.kind))
        return Message(problem);
    if (const SqlProblem failed = ReadOnly(work))
        return Message(failed);
    const FileProblem::Folder state = FileProblem::FolderState(Folder());
    notice = QStringLiteral("记录文件 %1 以只读方式打开, 不能保存新记录: %2")
                 .arg(path_, state != FileProblem::Folder::Writable
                                 ? FileProblem::FolderText(state, Folder())
                                 : Message(problem));
    return QString();
}

SqlProblem LocalStore::ReadOnly(const std::function<SqlProblem(RecordTable&)>& work) {
    const auto readWith = [&](const QString& name, const QString& options) -> SqlProblem {
        Connection connection(QStringLiteral("QSQLITE"));
        QSqlDatabase& db = connection.Db();
        db.setDatabaseName(name);
        db.setConnectOptions(options);
        if (!db.open())
            return ProblemOf(db.lastError(), SqlDialect::Sqlite);
        RecordTable table(db, SqlDialect::Sqlite);
        bool made = false;
        if (SqlProblem problem = table.Readable(made))
            return problem;
        return made ? work(table) : SqlProblem{};
    };
    SqlProblem problem = readWith(path_, QStringLiteral("QSQLITE_OPEN_READONLY;") + BusyTimeout());
    // A file in WAL mode is read beside its index (-shm), which a folder
    // that cannot be written cannot hold once the last writer has removed
    // it. The file alone is then all there is (immutable: read as it stands,
    // without locks), as long as no log beside it holds records not yet in it.
    const bool logHolds = QFileInfo(path_ + QStringLiteral("-wal")).size() > 0;
    if ((problem.kind == SqlProblem::Kind::CannotOpen ||
         problem.kind == SqlProblem::Kind::IoError || problem.kind == SqlProblem::Kind::Full) &&
        !logHolds) {
        QUrl url = QUrl::fromLocalFile(path_);
        url.setQuery(QStringLiteral("immutable=1"));
        problem = readWith(url.toString(QUrl::FullyEncoded),
                           QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
    }
    return problem;
}
