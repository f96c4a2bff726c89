#pragma once

#include "ProgramRun.h" // Lines

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

// qx57ctl run as a user runs it: its exit status and its output lines.
struct CtlRun {
    int exit = -1;
    QStringList out; // stdout
    QStringList err; // stderr

    QString Text() const { return out.join(u'\n') + u'\n' + err.join(u'\n'); }
};

// Runs the qx57ctl built with the tests; `ports` becomes QX57_PORTS when
// given. Fails the run (exit -1) when it does not end within timeoutMs.
CtlRun RunCtl(const QStringList& args, const QString& ports = {}, int timeoutMs = 30000);

// The program and the environment RunCtl uses, for tests that drive the
// process themselves (stdin, signals).
QString CtlProgram();
QProcessEnvironment CtlEnvironment(const QString& ports);
// Adds what the running process prints to `out` until it holds `count`
// lines; false when timeoutMs pass first.
bool ReadLines(QProcess& process, QByteArray& out, int count, int timeoutMs);

// One line of --json output as an object (empty, with a warning, when it is none).
QJsonObject JsonLine(const QString& line);

// Writes `body` as profile.ini in `dir` and returns its path.
QString WriteProfile(const QTemporaryDir& dir, const QString& body);

// A record file of the test's own: XDG_DATA_HOME points into a new temporary
// folder while this lives, so every qx57ctl run starts with no records and
// none reaches the user's own file.
class RecordHome {
public:
    RecordHome();
    ~RecordHome();
    RecordHome(const RecordHome&) = delete;
    RecordHome& operator=(const RecordHome&) = delete;

    QString Path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QByteArray before_;
};
