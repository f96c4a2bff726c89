/*
 * Helpers that run the tool built with the tests, hand it the environment it reads, collect its
 * output as lines, parse its JSON lines and point its data folder at a temporary one.
 */
#include "CtlRun.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>

QString CtlProgram() {
    return QStringLiteral(QX57CTL_BINARY);
}

// A null ports string removes QX57_PORTS so the run never inherits the caller's value; an empty
// string is still set.
QProcessEnvironment CtlEnvironment(const QString& ports) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (ports.isNull())
        env.remove(QStringLiteral("QX57_PORTS"));
    else
        env.insert(QStringLiteral("QX57_PORTS"), ports);
    return env;
}

CtlRun RunCtl(const QStringList& args, const QString& ports, int timeoutMs) {
    const ProgramRun program = RunProgram(CtlProgram(), args, CtlEnvironment(ports), timeoutMs);
    CtlRun run;
    // On a timeout exit stays -1, out stays empty and err holds only this note.
    if (!program.ended) {
        run.err << QStringLiteral("(did not end within %1 ms)").arg(timeoutMs);
        return run;
    }
    run.exit = program.exitCode;
    run.out = Lines(program.out);
    run.err = Lines(program.err);
    return run;
}

bool ReadLines(QProcess& process, QByteArray& out, int count, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // Polls in 100 ms slices so the deadline is checked between them; out may end up holding more
    // than count lines.
    while (Lines(out).size() < count && !deadline.hasExpired()) {
        process.waitForReadyRead(100);
        out += process.readAllStandardOutput();
    }
    return Lines(out).size() >= count;
}

QJsonObject JsonLine(const QString& line) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        qWarning("not a JSON object: %s", qPrintable(line));
    return doc.object();
}

QString WriteProfile(const QTemporaryDir& dir, const QString& body) {
    const QString path = dir.filePath(QStringLiteral("profile.ini"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(body.toUtf8());
    return path;
}

// qgetenv gives a null array when the variable is unset, which lets the destructor remove it
// rather than set it empty.
RecordHome::RecordHome() : before_(qgetenv("XDG_DATA_HOME")) {
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.path()));
}

RecordHome::~RecordHome() {
    if (before_.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", before_);
}
