#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// Runs the real qx57 on a private desktop and collects the messages of its
// logging categories qx57.* (the window trace, "shown frmSplash"), each with
// the time it arrived. The desktop is an X server (Xvfb) with a window
// manager (openbox, which gives the splash its activation), or a headless
// Wayland compositor (weston, whose shell activates no splash and places
// every window itself).
class StartupRun {
public:
    enum class Desktop { X11, Wayland };

    explicit StartupRun(Desktop desktop = Desktop::X11) : desktop_(desktop) {}
    ~StartupRun();
    StartupRun(const StartupRun&) = delete;
    StartupRun& operator=(const StartupRun&) = delete;

    // The first program the X11 desktop needs that is not on PATH, or empty.
    static QString MissingProgram();

    // Extra environment for qx57, set before Start().
    void SetEnvironment(const QString& name, const QString& value);
    // qx57's settings folder (XDG_CONFIG_HOME), private to this run.
    QString ConfigHome() const;

    // Starts the desktop and then qx57 with COM1 on `portPath`. On failure,
    // says why in `error`; DesktopFailed() tells whether the desktop itself
    // could not start.
    bool Start(const QString& qx57Binary, const QString& portPath, QString* error);
    bool DesktopFailed() const { return desktopFailed_; }

    // Waits until the trace holds `line`; false after timeoutMs.
    bool WaitForLine(const QString& line, int timeoutMs);

    // Sends qx57 a signal (SIGTERM, as a desktop session at logout).
    void Signal(int signal);
    // Waits until qx57 has ended; false after timeoutMs. Then its exit
    // status: the code, or -1 when it was killed by a signal or crashed.
    bool WaitForExit(int timeoutMs);
    int ExitCode() const;

    const QStringList& Lines() const { return lines_; }
    // Everything else qx57 wrote on stderr (Qt warnings, sanitizer reports).
    const QStringList& OtherOutput() const { return otherOutput_; }
    // Milliseconds from qx57's start to the arrival of Lines()[i].
    const QList<qint64>& Times() const { return times_; }

private:
    bool StartX11(QProcessEnvironment& env, QString* error);
    bool StartWayland(QProcessEnvironment& env, QString* error);
    void ReadTrace();

    Desktop desktop_;
    bool desktopFailed_ = false;
    QProcessEnvironment extraEnv_;
    QTemporaryDir dir_;
    // The display server (Xvfb or weston) and, on X11, the window manager.
    QProcess xserver_;
    QProcess windowManager_;
    QProcess qx57_;
    QElapsedTimer clock_;
    QByteArray pending_;
    QStringList lines_;
    QStringList otherOutput_;
    QList<qint64> times_;
};
