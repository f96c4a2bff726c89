#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// Runs the real qx57 on a private X server (Xvfb) with a window manager
// (openbox, which gives the splash its activation) and collects the lines of
// its window trace (QX57_TRACE_WINDOWS), each with the time it arrived.
class StartupRun {
public:
    StartupRun() = default;
    ~StartupRun();
    StartupRun(const StartupRun&) = delete;
    StartupRun& operator=(const StartupRun&) = delete;

    // The first program this needs that is not on PATH, or empty.
    static QString MissingProgram();

    // Starts the X server, the window manager and then qx57 with COM1 on
    // `portPath`. On failure, says why in `error`.
    bool Start(const QString& qx57Binary, const QString& portPath, QString* error);

    // Waits until the trace holds `line`; false after timeoutMs.
    bool WaitForLine(const QString& line, int timeoutMs);

    const QStringList& Lines() const { return lines_; }
    // Everything else qx57 wrote on stderr (Qt warnings, sanitizer reports).
    const QStringList& OtherOutput() const { return otherOutput_; }
    // Milliseconds from qx57's start to the arrival of Lines()[i].
    const QList<qint64>& Times() const { return times_; }

private:
    void ReadTrace();

    QTemporaryDir dir_;
    QProcess xserver_;
    QProcess windowManager_;
    QProcess qx57_;
    QElapsedTimer clock_;
    QByteArray pending_;
    QStringList lines_;
    QStringList otherOutput_;
    QList<qint64> times_;
};
