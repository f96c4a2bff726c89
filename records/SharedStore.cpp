#include "SharedStore.h"

#include "Connection.h"
#include "ServerWatch.h"

namespace {

// Seconds to wait for a server that does not take the connection, so that
// a bench whose network is down says so soon and keeps the record locally
// (the client library's own timeout, for each address of the host). With
// less of the operation's wait left than that, the deadline ends it; the
// library's timeout then lies this far beyond, so that which of the two
// ends a connect never depends on a race.
constexpr int kConnectTimeoutS = 5;
constexpr int kClearOfDeadlineS = 2;
// A connection that has gone dead while idle (the network cut, the server's
// host gone) is noticed by TCP keepalive: after this long idle, probes this
// far apart, so many unanswered.
constexpr int kKeepaliveIdleS = 5;
constexpr int kKeepaliveIntervalS = 2;
constexpr int kKeepaliveCount = 3;

const QString kDriver = QStringLiteral("QPSQL");

// What ended the work, when the watch shut the connection under it.
SqlProblem::Kind Judged(SqlProblem::Kind kind, ServerWatch::Ended watch) {
    switch (watch) {
    case ServerWatch::Ended::No:
        return kind;
    case ServerWatch::Ended::Deadline:
        return SqlProblem::Kind::NoAnswer;
    case ServerWatch::Ended::Stopped:
        return SqlProblem::Kind::Stopped;
    }
    return kind;
}

} // namespace

SharedStore::SharedStore(StoreAddress address, int waitMs)
    : address_(std::move(address)), waitMs_(waitMs) {}

SharedStore::~SharedStore() {
    Drop();
}

QString SharedStore::Message(const SqlProblem& problem) const {
    const QString server = address_.Text();
    // The client library's words come on several indented lines.
    const QString detail = problem.detail.simplified();
    switch (problem.kind) {
    case SqlProblem::Kind::None:
        return QString();
    case SqlProblem::Kind::CannotOpen:
        return QStringLiteral("无法连接记录服务器 %1 (%2)").arg(server, detail);
    case SqlProblem::Kind::NoAnswer:
        return QStringLiteral("记录服务器 %1 在 %2 秒内没有应答")
            .arg(server)
            .arg((waitMs_ + 999) / 1000);
    case SqlProblem::Kind::Stopped:
        return QStringLiteral("已中断, 未等记录服务器 %1 应答").arg(server);
    case SqlProblem::Kind::NewerSchema:
        return QStringLiteral("记录服务器 %1 上的记录由较新版本的程序建立 (格式 %2), "
                              "本程序不能使用")
            .arg(server, detail);
    case SqlProblem::Kind::Full:
        return QStringLiteral("记录服务器 %1 的磁盘已满 (%2)").arg(server, detail);
    case SqlProblem::Kind::Busy:
    case SqlProblem::Kind::ReadOnly:
    case SqlProblem::Kind::Corrupt:
    case SqlProblem::Kind::IoError:
    case SqlProblem::Kind::Other:
        return QStringLiteral("记录服务器 %1 出错: %2").arg(server, detail);
    }
    return QString();
}

SqlProblem SharedStore::Connect(QDeadlineTimer deadline) {
    if (!QSqlDatabase::isDriverAvailable(kDriver))
        return {SqlProblem::Kind::CannotOpen,
                QStringLiteral("未安装 Qt 的 PostgreSQL 驱动 (libqt6sql6-psql)")};
    if (stopped_ && stopped_())
        return {SqlProblem::Kind::Stopped, QString()};
    const qint64 leftMs = deadline.remainingTime();
    if (leftMs <= 0)
        return {SqlProblem::Kind::NoAnswer, QString()};
    const qint64 connectS = leftMs >= (kConnectTimeoutS + kClearOfDeadlineS) * 1000
                                ? kConnectTimeoutS
                                : leftMs / 1000 + kClearOfDeadlineS;
    auto connection = std::make_unique<Connection>(kDriver);
    QSqlDatabase& db = connection->Db();
    db.setHostName(address_.host);
    db.setPort(address_.port);
    db.setUserName(address_.user);
    db.setDatabaseName(address_.database);
    // No password is set: the client library reads ~/.pgpass or PGPASSWORD.
    // The server cancels a statement that has not ended a little before
    // this side gives up, so that a statement stuck behind a lock ends with
    // the server's own error and leaves no session waiting there.
    db.setConnectOptions(
        QStringLiteral("connect_timeout=%1;keepalives=1;keepalives_idle=%2;"
                       "keepalives_interval=%3;keepalives_count=%4;tcp_user_timeout=%5;"
                       "options='-c statement_timeout=%6'")
            .arg(connectS)
            .arg(kKeepaliveIdleS)
            .arg(kKeepaliveIntervalS)
            .arg(kKeepaliveCount)
            .arg(waitMs_)
            .arg(waitMs_ * 3 / 4));
    // The connect timeout bounds the login; the driver's own statements
    // after it are watched as every other one.
    const ServerWatch watch(address_.port, deadline, stopped_);
    if (!db.open()) {
        SqlProblem problem = ProblemOf(db.lastError(), SqlDialect::Postgres);
        problem.kind = Judged(SqlProblem::Kind::CannotOpen, watch.Fired());
        return problem;
    }
    if (const SqlProblem::Kind kind = Judged(SqlProblem::Kind::None, watch.Fired());
        kind != SqlProblem::Kind::None)
        return {kind, QString()};
    connection_ = std::move(connection);
    table_ = std::make_unique<RecordTable>(db, SqlDialect::Postgres);
    return {};
}

SqlProblem SharedStore::Watched(const std::function<SqlProblem(RecordTable&)>& work,
                                QDeadlineTimer deadline) {
    const ServerWatch watch(connection_->Db(), deadline, stopped_);
    // A newer tool may have changed the tables since.
    SqlProblem problem = table_->Prepare();
    if (!problem)
        problem = work(*table_);
    if (const SqlProblem::Kind kind = Judged(problem.kind, watch.Fired()); kind != problem.kind)
        return {kind, QString()};
    return problem;
}

SqlProblem SharedStore::Run(const std::function<SqlProblem(RecordTable&)>& work,
                            QDeadlineTimer deadline) {
    if (table_) {
        const SqlProblem problem = Watched(work, deadline);
        if (!problem)
            return {};
        Drop();
        // It may have broken since (the server restarted): once more on a
        // new connection, unless the server is not answering at all.
        if (problem.kind == SqlProblem::Kind::NoAnswer || problem.kind == SqlProblem::Kind::Stopped)
            return problem;
    }
    SqlProblem problem = Connect(deadline);
    if (!problem)
        problem = Watched(work, deadline);
    if (problem)
        Drop();
    return problem;
}

void SharedStore::Drop() {
    table_.reset();
    connection_.reset();
}
