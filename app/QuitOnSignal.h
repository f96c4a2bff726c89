#pragma once

#include <QObject>

class QSocketNotifier;

// Ends the application as the close box does when the system asks it to go:
// SIGTERM (a desktop session at logout), SIGINT (Ctrl+C in a terminal) and
// SIGHUP (the terminal closed). The windows close, so the port is closed and
// its lock removed, and the event loop ends with status 0.
//
// The signal handler only writes a byte into a pipe; the rest runs on the
// event loop, where the pipe's notifier wakes it. One per process.
class QuitOnSignal : public QObject {
    Q_OBJECT
public:
    explicit QuitOnSignal(QObject* parent = nullptr);
    ~QuitOnSignal() override;
    QuitOnSignal(const QuitOnSignal&) = delete;
    QuitOnSignal& operator=(const QuitOnSignal&) = delete;

private:
    void Quit();

    QSocketNotifier* notifier_ = nullptr;
};
