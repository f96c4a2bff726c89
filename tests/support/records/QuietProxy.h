#pragma once

#include <QString>
#include <atomic>
#include <thread>

// A TCP proxy on a free port of 127.0.0.1 in front of a PostgreSQL server,
// that stops answering when told: it keeps every connection open and
// takes what the client sends, but passes nothing on either way, as a
// server that went quiet after the connection was made (stopped, stuck,
// or behind a network that drops packets). With QuietAfterLogin each
// connection goes quiet by itself once the server has said it is ready
// for the first query, so a program that connects afresh meets it too.
class QuietProxy {
public:
    enum class Mode { Forward, QuietAfterLogin };

    QuietProxy(int serverPort, Mode mode);
    ~QuietProxy();
    QuietProxy(const QuietProxy&) = delete;
    QuietProxy& operator=(const QuietProxy&) = delete;

    // 0 when the proxy could not be set up.
    int Port() const { return port_; }
    // The server's address with the proxy's port in it.
    QString Address(const QString& serverAddress) const;

    // From now on every connection, the ones open and the ones to come,
    // gets no answer.
    void GoQuiet() { quiet_ = true; }
    // How many connections a client has opened.
    int Connections() const { return connections_; }

private:
    void Run();

    int serverPort_;
    Mode mode_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> quiet_{false};
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};
