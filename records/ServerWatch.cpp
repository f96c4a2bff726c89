#include "ServerWatch.h"

#include <QDir>
#include <QLibrary>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>
#include <algorithm>
#include <chrono>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#endif

namespace {

// How often a stop is looked for while the server is waited on.
constexpr qint64 kStopPollMs = 50;

// int PQsocket(const PGconn*) of the client library the driver loaded: the
// driver hands out its connection but not the socket under it. Resolved,
// not linked, so that the tool needs the library only where the driver is.
using SocketOfConnection = int (*)(const void*);

SocketOfConnection SocketFunction() {
    static const SocketOfConnection function = [] {
#ifdef Q_OS_WIN
        QLibrary library(QStringLiteral("libpq"));
#else
        QLibrary library(QStringLiteral("pq"), 5);
#endif
        return reinterpret_cast<SocketOfConnection>(library.resolve("PQsocket"));
    }();
    return function;
}

qintptr SocketOf(QSqlDatabase& db) {
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // PGconn is the client library's typedef of struct pg_conn.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return -1;
    const void* connection = *static_cast<void* const*>(handle.constData());
    const SocketOfConnection socketOf = SocketFunction();
    return connection && socketOf ? socketOf(connection) : -1;
}

#ifndef Q_OS_WIN
int PortOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    return -1;
}

// Whether the socket is, or is becoming, a TCP connection to `port`: one
// still connecting has no peer yet, only its own end.
bool Towards(int fd, int port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        return PortOf(address) == port;
    length = sizeof address;
    return errno == ENOTCONN &&
           ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
           PortOf(address) >= 0;
}
#endif

// The sockets of this program that are or become TCP connections to
// `port`, or all of its sockets for port 0. Where the system does not tell
// (Windows), none.
std::vector<ServerWatch::Socket> SocketsTo(int port) {
    std::vector<ServerWatch::Socket> sockets;
#ifndef Q_OS_WIN
    for (const QString& entry : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files)) {
        const int fd = entry.toInt();
        struct stat status {};
        if (::fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode) &&
            (port == 0 || Towards(fd, port)))
            sockets.push_back({fd, quint64(status.st_ino)});
    }
#else
    Q_UNUSED(port);
#endif
    return sockets;
}

void ShutSocket(qintptr socket) {
#ifdef Q_OS_WIN
    ::shutdown(static_cast<SOCKET>(socket), SD_BOTH);
#else
    ::shutdown(static_cast<int>(socket), SHUT_RDWR);
#endif
}

} // namespace

ServerWatch::ServerWatch(QSqlDatabase& db, QDeadlineTimer deadline, std::function<bool()> stopped)
    : socket_(SocketOf(db)), deadline_(deadline), stopped_(std::move(stopped)) {
    // Without its socket nothing can end the wait early; the server's own
    // statement timeout and the keepalives still bound most of them.
    if (socket_ >= 0)
        Start();
}

ServerWatch::ServerWatch(int port, QDeadlineTimer deadline, std::function<bool()> stopped)
    : port_(port), before_(SocketsTo(0)), deadline_(deadline), stopped_(std::move(stopped)) {
    Start();
}

ServerWatch::~ServerWatch() {
    {
        const std::lock_guard lock(mutex_);
        done_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void ServerWatch::Start() {
    thread_ = std::thread(&ServerWatch::Watch, this);
}

void ServerWatch::Watch() {
    std::unique_lock lock(mutex_);
    while (!done_) {
        if (stopped_ && stopped_())
            return Shut(Ended::Stopped);
        if (deadline_.hasExpired())
            return Shut(Ended::Deadline);
        qint64 waitMs = deadline_.isForever() ? kStopPollMs : deadline_.remainingTime();
        if (stopped_)
            waitMs = std::min(waitMs, kStopPollMs);
        wake_.wait_for(lock, std::chrono::milliseconds(waitMs));
    }
}

void ServerWatch::Shut(Ended why) {
    // Called with the lock held, and so only while the connection is in use:
    // its socket cannot have been closed and its number given to another.
    fired_ = why;
    if (socket_ >= 0)
        return ShutSocket(socket_);
    for (const Socket& socket : SocketsTo(port_))
        if (std::find(before_.begin(), before_.end(), socket) == before_.end())
            ShutSocket(socket.handle);
}
