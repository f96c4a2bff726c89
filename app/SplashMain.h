#pragma once

#include "frmSplash.h"

// True from start-up until the splash hands over to the main window.
extern bool SplashRunning;

// Sets SplashRunning and shows a splash that deletes itself when it closes.
// Returns at once; the event loop runs the hand-over.
frmSplash* StartSplash(frmSplash::MainWindowFactory makeMainWindow,
                       UiTimer::Mode timerMode = UiTimer::Mode::Real);

class SerialLibrary;

// The application's entry: the splash, handing over to frmMain on `library`,
// which must outlive the main window.
void Main(SerialLibrary& library);
