#pragma once

#include <QtGlobal>

// A Windows program of the window subsystem has no console of its own:
// --help, --version and the start-up notices print to the console it was
// started from, when there is one and the output is not redirected. The
// text is UTF-8. Nothing to do elsewhere.
#ifdef Q_OS_WIN
void UseParentConsole();
#else
inline void UseParentConsole() {}
#endif
