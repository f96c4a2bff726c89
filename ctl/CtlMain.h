#pragma once

#include "CtlSession.h"

// What qx57ctl and its report program share once their application object
// stands: the options, --help, --version and the command's session.
int CtlMain(const ReportWriter& writeReport);

// Keeps Qt's own warnings off stderr, which carries the tool's words alone
// (Qt's are for a developer, who shows them with QT_LOGGING_RULES). Called
// before the application object, whose start-up may warn.
void KeepQtQuiet();
