#pragma once

#include <QObject>

// Ends the application as the close box does when the system asks it to go.
// On Linux: SIGTERM (a desktop session at logout), SIGINT (Ctrl+C in a
// terminal) and SIGHUP (the terminal closed). On Windows: the end of the
// session (WM_ENDSESSION at log-off or shut-down); a WM_CLOSE reaches the
// window as its close box does anyway. The windows close, so the port is
// closed (and its lock removed), and the event loop ends with status 0.
//
// On Linux nothing is done inside the signal handler: it only writes a
// byte into a pipe, whose notifier wakes the event loop. On Windows the
// windows close while the system's message is handled, since the process
// may be ended as soon as that returns. One per process.
class QuitOnSignal : public QObject {
    Q_OBJECT
public:
    explicit QuitOnSignal(QObject* parent = nullptr);
    ~QuitOnSignal() override;
    QuitOnSignal(const QuitOnSignal&) = delete;
    QuitOnSignal& operator=(const QuitOnSignal&) = delete;

    // What the system's request comes to: each window's close handler runs
    // (the main window closes its port), then the event loop ends.
    static void Quit();

private:
    // How the request reaches the event loop: the pipe's notifier on Linux,
    // a native event filter on Windows.
    QObject* watcher_ = nullptr;
};
