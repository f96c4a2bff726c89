/*
 * Turns SIGTERM, SIGINT and SIGHUP into a call of Quit through a self-pipe. The handler writes one
 * byte, and a QSocketNotifier on the read end wakes the event loop, drains the pipe and quits. The
 * destructor restores the default actions before it closes the pipe.
 */
#include "QuitOnSignal.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The self-pipe: the handler writes, the notifier reads.
int wakePipe[2] = {-1, -1};

extern "C" void WakeOnSignal(int) {
    const int saved = errno;
    const char byte = 1;
    // Async-signal-safe; a full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t written = ::write(wakePipe[1], &byte, 1);
    errno = saved;
}

} // namespace

QuitOnSignal::QuitOnSignal(QObject* parent) : QObject(parent) {
    // O_NONBLOCK keeps both the handler's write and the drain loop from blocking; O_CLOEXEC keeps
    // the pipe out of child processes.
    if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // the signals keep their default action: the process ends
    auto* notifier = new QSocketNotifier(wakePipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [] {
        char drained[16];
        // Reads until the pipe is empty, so bytes from signals that arrived together bring one
        // Quit.
        while (::read(wakePipe[0], drained, sizeof drained) > 0) {
        }
        Quit();
    });
    watcher_ = notifier;
    struct sigaction action {};
    action.sa_handler = WakeOnSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls that the signal interrupted.
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

QuitOnSignal::~QuitOnSignal() {
    if (!watcher_)
        return;
    struct sigaction action {};
    // The default actions come back before the pipe is closed, so a later signal no longer writes
    // into it.
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
    delete watcher_;
    ::close(wakePipe[0]);
    ::close(wakePipe[1]);
    wakePipe[0] = wakePipe[1] = -1;
}
