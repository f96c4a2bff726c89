/*
 * Implements the stop signals on POSIX with a self-pipe. The handler counts each stop in an atomic
 * and writes a byte to a non-blocking pipe. Wait polls that pipe, and Notify watches it with a
 * QSocketNotifier. Drain empties the pipe so it does not stay readable. Install must come first:
 * until it runs there is no pipe, and nothing counts stops.
 */
#include "StopSignals.h"

#include <QObject>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace StopSignals {
namespace {

int pipeFds[2] = {-1, -1};
std::atomic<int> stops{0};

void OnSignal(int) {
    // errno is saved and restored because the write inside the handler can change it under the
    // interrupted code. A failed write to a full pipe does not matter, since the count already
    // holds the stop.
    const int saved = errno;
    stops.fetch_add(1);
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}

// Reads what standard input has; false at its end. True with `line` once a
// newline came.
bool ReadInput(bool& line) {
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0)
        return n < 0 && errno == EINTR;
    for (ssize_t i = 0; i < n; ++i)
        line = line || buffer[i] == '\n';
    return true;
}

} // namespace

void Install() {
    if (pipeFds[0] >= 0)
        return;
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets blocking calls elsewhere resume after the handler instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

// Empties the pipe; true when a stop was in it.
bool Drain() {
    bool any = false;
    char bytes[64];
    while (pipeFds[0] >= 0 && ::read(pipeFds[0], bytes, sizeof bytes) > 0)
        any = true;
    return any;
}

bool Pending() {
    Drain();
    return stops.load() > 0;
}

int Count() {
    return stops.load();
}

void Notify(QObject* context, std::function<void(int count)> onStop) {
    if (pipeFds[0] < 0)
        return;
    auto* notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [onStop = std::move(onStop)] {
        if (Drain())
            onStop(stops.load());
    });
}

void Done() {}

Wake Wait(int timeoutMs, bool watchInput) {
    if (Pending())
        return Wake::Stop;
    pollfd fds[2] = {{pipeFds[0], POLLIN, 0}, {watchInput ? STDIN_FILENO : -1, POLLIN, 0}};
    // A negative timeout is waited as 0, because poll would read it as "wait forever". A due time
    // already past therefore returns at once.
    if (::poll(fds, 2, timeoutMs < 0 ? 0 : timeoutMs) <= 0)
        return Pending() ? Wake::Stop : Wake::Timeout;
    if (Pending())
        return Wake::Stop;
    // Input that arrived without a newline is read, dropped, and reported as Timeout.
    if (fds[1].revents != 0) {
        bool line = false;
        if (!ReadInput(line))
            return Wake::EndOfInput;
        if (line)
            return Wake::Line;
    }
    return Wake::Timeout;
}

} // namespace StopSignals
