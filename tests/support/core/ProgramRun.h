#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// A program run to its end as a user runs it from a terminal, with nothing
// on its standard input.
struct ProgramRun {
    bool ended = false;   // false: still running after the time allowed, then killed
    bool crashed = false; // ended by a signal
    int exitCode = -1;    // when it ended normally
    QByteArray out;
    QByteArray err;
};

ProgramRun RunProgram(const QString& program, const QStringList& args,
                      const QProcessEnvironment& env, int timeoutMs);

// Text split into lines, without the empty one after a final newline.
QStringList Lines(const QByteArray& bytes);
