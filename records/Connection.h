#pragma once

#include <QSqlDatabase>
#include <QString>

// A QSqlDatabase connection of its own name, removed from Qt's registry
// when this goes: each store and each operation has its own.
class Connection {
public:
    explicit Connection(const QString& driver);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    QSqlDatabase& Db() { return db_; }

private:
    QString name_;
    QSqlDatabase db_;
};
