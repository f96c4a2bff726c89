#pragma once

#include "CtlSession.h"

// What qx57ctl and its report program share once their application object
// stands: the options, --help, --version and the command's session.
int CtlMain(const ReportWriter& writeReport);
