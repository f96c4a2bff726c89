#pragma once

#include "ProgramRun.h" // Lines

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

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
