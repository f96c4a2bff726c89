#include "SharedStore.h"

#include "Connection.h"

namespace {

// Seconds to wait for a server that does not answer, so that a bench whose
// network is down says so soon and keeps the record locally.
constexpr int kConnectTimeoutS = 5;

const QString kDriver = QStringLiteral("QPSQL");

} // namespace

SharedStore::SharedStore(StoreAddress address) : address_(std::move(address)) {}

SharedStore::~SharedStore() {
    Drop();
}

QString SharedStore::Message(const SqlProblem& problem) const {
    const QString server = address_.Text();
    switch (problem.kind) {
    case SqlProblem::Kind::None:
        return QString();
    case SqlProblem::Kind::CannotOpen:
        return QStringLiteral("无法连接记录服务器 %1 (%2)").arg(server, problem.detail);
    case SqlProblem::Kind::NewerSchema:
        return QStringLiteral("记录服务器 %1 上的记录由较新版本的程序建立 (格式 %2), "
                              "本程序不能使用")
            .arg(server, problem.detail);
    case SqlProblem::Kind::Full:
        return QStringLiteral("记录服务器 %1 的磁盘已满 (%2)").arg(server, problem.detail);
    case SqlProblem::Kind::Busy:
    case SqlProblem::Kind::ReadOnly:
    case SqlProblem::Kind::Corrupt:
    case SqlProblem::Kind::IoError:
    case SqlProblem::Kind::Other:
        return QStringLiteral("记录服务器 %1 出错: %2").arg(server, problem.detail);
    }
    return QString();
}

SqlProblem SharedStore::Connect() {
    if (!QSqlDatabase::isDriverAvailable(kDriver))
        return {SqlProblem::Kind::CannotOpen,
                QStringLiteral("未安装 Qt 的 PostgreSQL 驱动 (libqt6sql6-psql)")};
    auto connection = std::make_unique<Connection>(kDriver);
    QSqlDatabase& db = connection->Db();
    db.setHostName(address_.host);
    db.setPort(address_.port);
    db.setUserName(address_.user);
    db.setDatabaseName(address_.database);
    // No password is set: the client library reads ~/.pgpass or PGPASSWORD.
    db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(kConnectTimeoutS));
    if (!db.open()) {
        SqlProblem problem = ProblemOf(db.lastError(), SqlDialect::Postgres);
        problem.kind = SqlProblem::Kind::CannotOpen;
        return problem;
    }
    auto table = std::make_unique<RecordTable>(db, SqlDialect::Postgres);
    if (SqlProblem problem = table->Prepare())
        return problem;
    connection_ = std::move(connection);
    table_ = std::move(table);
    return {};
}

QString SharedStore::Run(const std::function<SqlProblem(RecordTable&)>& work) {
    if (table_) {
        // A newer tool may have changed the tables since.
        SqlProblem problem = table_->Prepare();
        if (!problem)
            problem = work(*table_);
        if (!problem)
            return QString();
        Drop(); // it may have broken since: once more on a new connection
    }
    SqlProblem problem = Connect();
    if (!problem)
        problem = work(*table_);
    if (problem)
        Drop();
    return Message(problem);
}

void SharedStore::Drop() {
    table_.reset();
    connection_.reset();
}
