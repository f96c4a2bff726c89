#pragma once

#include <QDeadlineTimer>
#include <QtGlobal>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class QSqlDatabase;

// Ends a wait on the server that goes on past its deadline, or that the
// user stops (Ctrl+C): the connection's socket is shut, so that the call
// blocked on it returns at once with an error. The PostgreSQL client
// library waits for an answer without a bound of its own, and a server
// that took the connection and then went quiet (stopped, or stuck) holds
// it for good; keepalives do not help there, as the server's system still
// answers them.
class ServerWatch {
public:
    enum class Ended { No, Deadline, Stopped };

    // Watches the open connection of `db` (QPSQL) from a thread of its own
    // until this goes. `stopped`, when given, is asked there every 50 ms.
    ServerWatch(QSqlDatabase& db, QDeadlineTimer deadline, std::function<bool()> stopped);
    // Watches a connection to the server's `port` that is being opened:
    // the client library hands out its socket only once the connection is
    // open, after statements of the driver's own, so the sockets to `port`
    // that were not there when the watch began are the ones shut.
    ServerWatch(int port, QDeadlineTimer deadline, std::function<bool()> stopped);
    ~ServerWatch();
    ServerWatch(const ServerWatch&) = delete;
    ServerWatch& operator=(const ServerWatch&) = delete;

    // Whether the watch shut the connection, and why.
    Ended Fired() const { return fired_; }

    // A socket of this program, told from one that had its number before.
    struct Socket {
        qintptr handle = -1;
        quint64 identity = 0;
        bool operator==(const Socket&) const = default;
    };

private:
    void Start();
    void Watch();
    void Shut(Ended why);

    qintptr socket_ = -1;
    int port_ = 0;
    std::vector<Socket> before_; // the program's sockets when a connect began
    QDeadlineTimer deadline_;
    std::function<bool()> stopped_;
    std::atomic<Ended> fired_{Ended::No};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};
