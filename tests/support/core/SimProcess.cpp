/*
 * Manages one simulator process whose link, control file and merged output all lie in a private
 * temporary folder. Start launches the program named by QX57_SIM and polls until the link file
 * appears. SetFaults writes the control file atomically, sends SIGUSR1, then polls the output for
 * an acknowledgement carrying the content's checksum. Every wait re-reads output.log every 10 ms
 * on the calling thread, so none needs an event loop; failures leave their reason in error_ for
 * ErrorString.
 */
#include "SimProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>
#include <csignal>

namespace {
constexpr int kPollMs = 10;
}

SimProcess::SimProcess(QStringList args) : args_(std::move(args)) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // A file, not a pipe: the simulator never blocks on a full pipe while a
    // test runs without an event loop.
    process_.setStandardOutputFile(dir_.filePath(QStringLiteral("output.log")));
}

SimProcess::~SimProcess() {
    Stop();
}

QString SimProcess::LinkPath() const {
    // Named after its folder: serial locks go by a port's file name, so two
    // simulators' links both named "com" would be taken for one port.
    return dir_.filePath(QStringLiteral("com-") + QFileInfo(dir_.path()).fileName());
}
QString SimProcess::ControlPath() const {
    return dir_.filePath(QStringLiteral("control"));
}
qint64 SimProcess::ProcessId() const {
    return process_.processId();
}
int SimProcess::ExitCode() const {
    return process_.exitCode();
}

bool SimProcess::IsRunning() const {
    // waitForFinished(0) lets QProcess notice an exit that state() alone has not yet seen without
    // an event loop.
    return process_.state() != QProcess::NotRunning && !process_.waitForFinished(0);
}

bool SimProcess::Start(int timeoutMs) {
    const QString program = qEnvironmentVariable("QX57_SIM");
    if (program.isEmpty()) {
        error_ = QStringLiteral("QX57_SIM is not set");
        return false;
    }
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder: ") + dir_.errorString();
        return false;
    }
    // The fixed --link and --control options come first, then the caller's own.
    QStringList args{QStringLiteral("--link"), LinkPath(), QStringLiteral("--control"),
                     ControlPath()};
    args << args_;
    process_.start(program, args);
    if (!process_.waitForStarted(timeoutMs)) {
        error_ = QStringLiteral("cannot start %1: %2").arg(program, process_.errorString());
        return false;
    }
    // The start and the link wait each get the full timeoutMs, so Start can take up to twice it.
    QDeadlineTimer deadline(timeoutMs);
    while (!QFileInfo::exists(LinkPath())) {
        // A simulator that exits early ends the wait at once, and its output goes into the error
        // text.
        if (process_.waitForFinished(kPollMs) || deadline.hasExpired()) {
            error_ = QStringLiteral("no link at %1; output:\n%2")
                         .arg(LinkPath(), OutputLines().join(u'\n'));
            return false;
        }
    }
    return true;
}

void SimProcess::Stop() {
    if (process_.state() == QProcess::NotRunning)
        return;
    // Up to 5 s after SIGTERM, then 2 s after SIGKILL; Stop returns even if the process still
    // runs.
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(2000);
    }
}

bool SimProcess::SetFaults(const QString& text, int timeoutMs) {
    const QByteArray content = text.toUtf8();
    // Lines already present are skipped, so an acknowledgement from an earlier call with the same
    // text is not taken for this one.
    const int from = static_cast<int>(OutputLines().size());
    QSaveFile file(ControlPath()); // written aside and renamed: never read half-written
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() ||
        !file.commit()) {
        error_ = QStringLiteral("cannot write %1").arg(ControlPath());
        return false;
    }
    if (!IsRunning()) {
        error_ = QStringLiteral("qx57-sim is not running");
        return false;
    }
    ::kill(static_cast<pid_t>(process_.processId()), SIGUSR1);
    // The acknowledgement carries qChecksum of the exact bytes written as four zero-padded
    // lowercase hex digits; a checksum of 0x3a gives 003a.
    const QString ack =
        QStringLiteral("(文件校验 %1)").arg(qChecksum(content), 4, 16, QLatin1Char('0'));
    const int line = WaitForLine(ack, timeoutMs, from);
    if (line < 0) {
        error_ = QStringLiteral("qx57-sim did not confirm the faults \"%1\"; output:\n%2")
                     .arg(text, OutputLines().mid(from).join(u'\n'));
        return false;
    }
    // Only lines from this call's start through the acknowledgement are searched for the
    // simulator's rejection marker.
    const QStringList lines = OutputLines().mid(from, line - from + 1);
    for (const QString& l : lines)
        if (l.contains(QStringLiteral("不认识的故障词"))) {
            error_ = l;
            return false;
        }
    return true;
}

QStringList SimProcess::OutputLines() const {
    QFile file(dir_.filePath(QStringLiteral("output.log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the text after the final newline
    return lines;
}

int SimProcess::WaitForLine(const QString& text, int timeoutMs, int fromLine) const {
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const QStringList lines = OutputLines();
        for (int i = fromLine; i < lines.size(); ++i)
            if (lines.at(i).contains(text))
                return i;
        if (deadline.hasExpired())
            return -1;
        // msleep blocks the thread, so nothing driven by this thread's event loop runs during the
        // wait.
        QThread::msleep(kPollMs);
    }
}

bool SimProcess::WaitForLink(bool present, int timeoutMs) const {
    QDeadlineTimer deadline(timeoutMs);
    // The state is checked before the deadline, so a link already as wanted gives true even with
    // timeoutMs 0.
    while (QFileInfo::exists(LinkPath()) != present) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(kPollMs);
    }
    return true;
}
