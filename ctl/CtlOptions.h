#pragma once

#include "PortMap.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

// qx57ctl [--port COMn|PATH] [--baud RATE] [--json] [--trace] [--store ADDRESS] COMMAND ...
struct CtlOptions {
    QString port; // empty: the one port present
    int baud = 9600;
    bool json = false;
    bool trace = false;
    bool help = false;
    bool version = false;
    QString store;                   // --store: the shared store's address; empty: the local file
    QString command;                 // read, set, find, apply, watch, ports, records, report, check
    QStringList args;                // the command's words
    bool each = false;               // apply --each
    int intervalMs = 1000;           // watch --interval
    bool csv = false;                // watch --csv
    QString tag;                     // apply, records --tag
    QString note;                    // apply --note
    bool noRecord = false;           // apply --no-record
    std::optional<QDate> since;      // records --since
    QString pdf;                     // report --pdf
    std::optional<double> reference; // check types --reference, ℃
    int channel = 0;                 // check types --channel; 0: both
    QStringList given;               // the options given, by name ("--tag"), each once
};

// The options from the words after the program name, or nullopt with the
// reason in `error` (Chinese). Options may stand anywhere.
std::optional<CtlOptions> ParseCtlOptions(const QStringList& words, QString& error);

// The help text (Chinese).
QString CtlHelp();
