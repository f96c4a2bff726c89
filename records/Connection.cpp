#include "Connection.h"

#include <atomic>

namespace {
std::atomic<int> connections{0};
} // namespace

Connection::Connection(const QString& driver)
    : name_(QStringLiteral("qx57-records-%1").arg(++connections)),
      db_(QSqlDatabase::addDatabase(driver, name_)) {}

Connection::~Connection() {
    db_.close();
    db_ = QSqlDatabase(); // the registry only lets go of a connection no one holds
    QSqlDatabase::removeDatabase(name_);
}
