#pragma once

#include "PortMap.h"

#include <QString>
#include <QStringList>
#include <optional>

// qx57ctl [--port COMn|PATH] [--baud RATE] [--json] [--trace] COMMAND ...
struct CtlOptions {
    QString port; // empty: the one port present
    int baud = 9600;
    bool json = false;
    bool trace = false;
    bool help = false;
    bool version = false;
    QString command;                 // read, set, find, apply, watch, ports, check
    QStringList args;                // the command's words
    bool each = false;               // apply --each
    int intervalMs = 1000;           // watch --interval
    bool csv = false;                // watch --csv
    std::optional<double> reference; // check types --reference, ℃
    int channel = 0;                 // check types --channel; 0: both
};

// The options from the words after the program name, or nullopt with the
// reason in `error` (Chinese). Options may stand anywhere.
std::optional<CtlOptions> ParseCtlOptions(const QStringList& words, QString& error);

// The help text (Chinese).
QString CtlHelp();
