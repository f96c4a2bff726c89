/*
 * Brings up a private desktop in a temporary folder, either Xvfb with openbox or a headless
 * weston, and then launches qx57 on it with its qx57.* logging forced onto stderr in a fixed
 * pattern. Start builds one environment in stages: the desktop starter adds the display variables
 * and the Qt platform, and Start then adds logging, port, settings folder and the caller's extras.
 * ReadTrace splits qx57's stderr into whole lines, keeping category messages with their arrival
 * time and setting everything else aside; WaitForLine and WaitForExit pull output through it. The
 * destructor stops qx57 first, then the window manager, then the display server.
 */
#include "StartupRun.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <csignal>

namespace {

// One deadline per start-up wait; in StartX11 a single deadline covers both Xvfb's display number
// and openbox's ready file.
constexpr int kStartTimeoutMs = 30000;

// Sends terminate, waits up to 10 s, then kills and waits 5 s more; a process that never started
// or has already ended is left alone.
void Stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

// Stops the client before the servers it is connected to.
StartupRun::~StartupRun() {
    Stop(qx57_);
    Stop(windowManager_);
    Stop(xserver_);
}

// Checks Xvfb, then openbox, and returns the first one findExecutable cannot find; weston is not
// checked.
QString StartupRun::MissingProgram() {
    for (const char* program : {"Xvfb", "openbox"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            return QString::fromLatin1(program);
    return {};
}

// A second call with the same name replaces the value; it only reaches qx57 if made before Start,
// which copies extraEnv_ into qx57's environment.
void StartupRun::SetEnvironment(const QString& name, const QString& value) {
    extraEnv_.insert(name, value);
}

QString StartupRun::ConfigHome() const {
    return dir_.filePath(QStringLiteral("config"));
}

// `error` is dereferenced on every failure path, so it must not be null; desktopFailed_ is set
// only when the display server or window manager fails, not when qx57 does.
bool StartupRun::Start(const QString& qx57Binary, const QString& portPath, QString* error) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const bool desktopUp =
        desktop_ == Desktop::X11 ? StartX11(env, error) : StartWayland(env, error);
    if (!desktopUp) {
        desktopFailed_ = true;
        return false;
    }
    // The tool's categories on (the window trace and the read driver's
    // report), on stderr, in a pattern of our own whatever the caller's.
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qx57.*.debug=true"));
    env.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{category}: %{message}"));
    env.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
    env.insert(QStringLiteral("QX57_PORTS"), portPath);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), ConfigHome());
    // Inserted last, so the caller's extras override every value set above, including the logging
    // rules and the display variables.
    env.insert(extraEnv_);
    qx57_.setProcessEnvironment(env);
    qx57_.setProcessChannelMode(QProcess::SeparateChannels);
    // Connected before start so no early output is missed; ReadTrace is also called directly after
    // each wait.
    QObject::connect(&qx57_, &QProcess::readyReadStandardError, [this] { ReadTrace(); });
    // Started just before the launch, so Times() counts from the start request, not from when the
    // process is up.
    clock_.start();
    qx57_.start(qx57Binary, {});
    if (!qx57_.waitForStarted(kStartTimeoutMs)) {
        *error = QStringLiteral("qx57 did not start: ") + qx57_.errorString();
        return false;
    }
    return true;
}

bool StartupRun::StartX11(QProcessEnvironment& env, QString* error) {
    // -displayfd picks a free display and writes its number once it accepts clients.
    xserver_.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                    QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                    QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    // Xvfb writes the display number and a newline to fd 1; the loop gathers stdout until a
    // newline arrives, the deadline passes or Xvfb exits. For example, "42\n" becomes DISPLAY
    // ":42".
    QByteArray number;
    QDeadlineTimer deadline(kStartTimeoutMs);
    while (!number.contains('\n') && !deadline.hasExpired() &&
           xserver_.state() != QProcess::NotRunning) {
        xserver_.waitForReadyRead(200);
        number += xserver_.readAllStandardOutput();
    }
    if (!number.contains('\n')) {
        *error = QStringLiteral("Xvfb did not start: ") + xserver_.readAllStandardError();
        return false;
    }
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + number.trimmed());

    // openbox runs its start-up command once it manages the screen.
    const QString ready = dir_.filePath(QStringLiteral("wm-ready"));
    // openbox receives the environment that already holds DISPLAY.
    windowManager_.setProcessEnvironment(env);
    windowManager_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    windowManager_.start(QStringLiteral("openbox"),
                         {QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                          QStringLiteral("touch ") + ready});
    // This uses the same deadline as the Xvfb wait, so both waits together have 30 s; it polls
    // every 20 ms for the file that openbox's start-up command creates.
    while (!QFile::exists(ready) && !deadline.hasExpired() &&
           windowManager_.state() != QProcess::NotRunning)
        QThread::msleep(20);
    if (!QFile::exists(ready)) {
        *error = QStringLiteral("openbox did not start");
        return false;
    }
    // The platform is set only once the desktop is up, so qx57 uses xcb.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return true;
}

bool StartupRun::StartWayland(QProcessEnvironment& env, QString* error) {
    // The compositor's socket and lock live in a runtime folder only we may use.
    const QString runtime = dir_.filePath(QStringLiteral("runtime"));
    // The folder gets mode 0700; a failure to create it or to set its permissions ends the start.
    if (!QDir().mkpath(runtime) ||
        !QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner)) {
        *error = QStringLiteral("no runtime folder ") + runtime;
        return false;
    }
    // A socket name of our own, so runs side by side never meet.
    const QString socket =
        QStringLiteral("qx57-%1-%2")
            .arg(QCoreApplication::applicationPid())
            .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // Removed so an inherited X display is not passed on to weston or qx57.
    env.remove(QStringLiteral("DISPLAY"));
    xserver_.setProcessEnvironment(env);
    // Merged, so the single readAll in the error message holds both of weston's output streams.
    xserver_.setProcessChannelMode(QProcess::MergedChannels);
    // --debug lets weston's screenshooter take pictures of the run.
    xserver_.start(QStringLiteral("weston"),
                   {QStringLiteral("--backend=headless-backend.so"),
                    QStringLiteral("--socket=") + socket, QStringLiteral("--width=1280"),
                    QStringLiteral("--height=1024"), QStringLiteral("--idle-time=0"),
                    QStringLiteral("--debug")});
    // weston listens on its socket before it takes the first client.
    const QString socketPath = runtime + QLatin1Char('/') + socket;
    // Each waitForFinished(20) acts as a 20 ms sleep that returns early if weston exits.
    QDeadlineTimer deadline(kStartTimeoutMs);
    while (!QFile::exists(socketPath) && !deadline.hasExpired() &&
           xserver_.state() != QProcess::NotRunning)
        xserver_.waitForFinished(20);
    if (!QFile::exists(socketPath)) {
        *error = QStringLiteral("weston did not start: ") + xserver_.errorString() +
                 QLatin1Char('\n') + xserver_.readAll();
        return false;
    }
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    return true;
}

void StartupRun::ReadTrace() {
    // Matches the "%{category}: %{message}" pattern set in Start, for categories made of lowercase
    // letters and dots after "qx57.". For example, "qx57.window: shown frmSplash" captures "shown
    // frmSplash".
    static const QRegularExpression traced(QStringLiteral("^qx57\\.[a-z.]+: (.*)$"));
    // pending_ keeps a partial line across calls; only complete lines are handled, and a trailing
    // fragment waits for its newline.
    pending_ += qx57_.readAllStandardError();
    for (qsizetype end; (end = pending_.indexOf('\n')) >= 0;) {
        const QString line = QString::fromUtf8(pending_.left(end));
        pending_.remove(0, end + 1);
        const QRegularExpressionMatch match = traced.match(line);
        if (!match.hasMatch()) {
            otherOutput_.append(line);
            continue;
        }
        // lines_ and times_ always grow together, so index i in one matches index i in the other.
        lines_.append(match.captured(1));
        times_.append(clock_.elapsed());
    }
}

// Compares whole messages exactly and polls in 100 ms steps. On timeout or exit it reads once
// more, so a line that is already buffered still counts.
bool StartupRun::WaitForLine(const QString& line, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!lines_.contains(line)) {
        if (deadline.hasExpired() || qx57_.state() == QProcess::NotRunning) {
            ReadTrace();
            return lines_.contains(line);
        }
        qx57_.waitForReadyRead(100);
        ReadTrace();
    }
    return true;
}

// ::kill can send any signal number, not just the one terminate uses; nothing is sent once qx57
// has ended.
void StartupRun::Signal(int signal) {
    if (qx57_.state() != QProcess::NotRunning)
        ::kill(static_cast<pid_t>(qx57_.processId()), signal);
}

bool StartupRun::WaitForExit(int timeoutMs) {
    // If qx57 has already ended, this returns true without waiting; the final ReadTrace collects
    // output written just before exit.
    const bool ended = qx57_.state() == QProcess::NotRunning || qx57_.waitForFinished(timeoutMs);
    ReadTrace();
    return ended;
}

int StartupRun::ExitCode() const {
    // A crash exit, such as death by signal, gives -1 instead of the exit code.
    return qx57_.exitStatus() == QProcess::NormalExit ? qx57_.exitCode() : -1;
}
