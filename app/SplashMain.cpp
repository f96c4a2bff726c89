/*
 * Start-up: StartSplash flags the splash as running and shows it, and the splash later builds the
 * main window through the factory given to it.
 */
#include "SplashMain.h"

#include "TickCounter.h"
#include "frmMain.h"

bool SplashRunning = false;

frmSplash* StartSplash(frmSplash::MainWindowFactory makeMainWindow, UiTimer::Mode timerMode) {
    SplashRunning = true;
    auto* splash = new frmSplash(std::move(makeMainWindow), timerMode);
    splash->setAttribute(Qt::WA_DeleteOnClose);
    splash->show();
    splash->activateWindow();
    return splash;
}

void Main(SerialLibrary& library) {
    StartSplash([&library] {
        // The factory runs at hand-over; `library` is captured by reference, so it must outlive
        // both the splash and the main window.
        auto* mainWindow = new frmMain(library, DefaultTickCounter());
        mainWindow->setAttribute(Qt::WA_DeleteOnClose);
        return mainWindow;
    });
}
