/*
 * Runs a loopback TCP proxy to a PostgreSQL port on one background thread, started by the
 * constructor and stopped and joined by the destructor. The thread polls the listener and both
 * sockets of every link every 50 ms, accepts clients, connects each to the server, and copies
 * bytes both ways. Once GoQuiet sets quiet_ from another thread, incoming bytes are read and
 * dropped while connections stay open. In QuietAfterLogin a LoginWatch on the server-to-client
 * stream cuts that stream right after the first ReadyForQuery and marks the link quiet.
 */
#include "QuietProxy.h"

#include <QRegularExpression>
#include <QtEndian>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Returns -1 when the socket cannot be made or the server does not accept; the caller then closes
// the client it accepted.
int ConnectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<quint16>(port));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// Repeats until every byte is sent, since send may take only part. MSG_NOSIGNAL turns a closed
// peer into a failed send instead of SIGPIPE.
bool SendAll(int fd, const char* bytes, ssize_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, bytes, static_cast<size_t>(size), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        bytes += n;
        size -= n;
    }
    return true;
}

// Follows what the server sends on one connection, to find the end of its
// first ReadyForQuery message ('Z'): before the login's messages come the
// one-byte answers to a request for encryption ('N', 'S', 'G'); then each
// message is a type byte and a length that counts itself.
class LoginWatch {
public:
    // How many of `size` bytes belong to the login; all of them until it ends.
    ssize_t LoginBytes(const char* bytes, ssize_t size) {
        // Once done_ is set, the index of the first byte after the ReadyForQuery message is
        // returned, so bytes after it in the same read are not forwarded.
        for (ssize_t i = 0; i < size; ++i) {
            if (done_)
                return i;
            Take(bytes[i]);
        }
        return size;
    }
    bool Done() const { return done_; }

private:
    void Take(char byte) {
        // Only before any typed message has started; after that, these letters are type bytes.
        if (!typed_ && header_ == 0 && (byte == 'N' || byte == 'S' || byte == 'G'))
            return; // an answer to an encryption request
        typed_ = true;
        if (header_ < 5) {
            head_[header_++] = byte;
            if (header_ == 5)
                left_ = qFromBigEndian<qint32>(head_ + 1) - 4;
        } else {
            --left_;
        }
        // A message is complete here, including one whose length is 4 with no body; only a
        // complete 'Z' ends the login.
        if (header_ == 5 && left_ <= 0) {
            done_ = head_[0] == 'Z';
            header_ = 0;
        }
    }

    bool typed_ = false;
    char head_[5] = {};
    int header_ = 0;
    qint64 left_ = 0;
    bool done_ = false;
};

// Both descriptors are set to -1 once the link is closed, which marks it for removal.
struct Link {
    int client = -1;
    int server = -1;
    bool quiet = false;
    LoginWatch login;
};

} // namespace

// Binds port 0 on loopback so the kernel picks a free port; on any failure port_ stays 0 and no
// thread starts.
QuietProxy::QuietProxy(int serverPort, Mode mode) : serverPort_(serverPort), mode_(mode) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread(&QuietProxy::Run, this);
}

// The thread sees stop_ within one 50 ms poll round, then closes its links and ends.
QuietProxy::~QuietProxy() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (listener_ >= 0)
        ::close(listener_);
}

QString QuietProxy::Address(const QString& serverAddress) const {
    QString address = serverAddress;
    return address.replace(QRegularExpression(QStringLiteral(":\\d+/")),
                           QStringLiteral(":%1/").arg(port_));
}

void QuietProxy::Run() {
    std::vector<Link> links;
    char buffer[16384];
    while (!stop_) {
        // Rebuilt each round: entry 0 is the listener, and link i has its client at 1+2i and its
        // server at 2+2i.
        std::vector<pollfd> fds{{listener_, POLLIN, 0}};
        for (const Link& link : links) {
            fds.push_back({link.client, POLLIN, 0});
            fds.push_back({link.server, POLLIN, 0});
        }
        // A timeout or an interrupted poll just loops back to check stop_.
        if (::poll(fds.data(), fds.size(), 50) <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                ++connections_;
                Link link;
                link.client = client;
                link.server = ConnectTo(serverPort_);
                if (link.server < 0)
                    ::close(client);
                else
                    links.push_back(link);
            }
        }
        // A link accepted in this round has no poll entry yet; the bound on fds skips it until the
        // next round.
        for (std::size_t i = 0; i < links.size() && 1 + 2 * i < fds.size(); ++i) {
            Link& link = links[i];
            bool closed = false;
            for (const bool fromClient : {true, false}) {
                // Hang-ups and errors are read too, so a closed peer shows up as a read of 0 or
                // less.
                if (!(fds[1 + 2 * i + (fromClient ? 0 : 1)].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t n =
                    ::read(fromClient ? link.client : link.server, buffer, sizeof buffer);
                if (n <= 0) {
                    closed = true;
                    break;
                }
                // The bytes are consumed, so the sender sees no back-pressure, but nothing is
                // passed on.
                if (quiet_ || link.quiet)
                    continue; // taken, and never answered
                ssize_t pass = n;
                // Only the server's side is split; the client's bytes pass whole until the link
                // goes quiet.
                if (!fromClient && mode_ == Mode::QuietAfterLogin) {
                    pass = link.login.LoginBytes(buffer, n);
                    link.quiet = link.login.Done();
                }
                closed = !SendAll(fromClient ? link.server : link.client, buffer, pass);
                if (closed)
                    break;
            }
            // Both ends close together, so the client sees a closed connection whenever either
            // side ends.
            if (closed) {
                ::close(link.client);
                ::close(link.server);
                link.client = link.server = -1;
            }
        }
        // Connections closed on this round go, and the poll list is made anew.
        std::erase_if(links, [](const Link& link) { return link.client < 0; });
    }
    // Links still open when stop_ is set are closed here.
    for (const Link& link : links) {
        ::close(link.client);
        ::close(link.server);
    }
}
