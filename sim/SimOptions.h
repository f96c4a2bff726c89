#pragma once

#include "Faults.h"
#include "ModuleModel.h"

#include <QString>
#include <QStringList>

struct SimConfig {
    QString linkPath;
    QString controlPath; // empty: no control file
    ModuleState state;
    bool drift = true;
    FaultSet faults; // in force from the start
};

struct OptionsResult {
    SimConfig config;
    bool help = false;
    bool version = false;
    QString error; // non-empty: the command line was refused
};

// The command line without the program name.
OptionsResult ParseOptions(const QStringList& args);
QString HelpText();
// "qx57-sim 1.0" and a line break.
QString VersionText();
