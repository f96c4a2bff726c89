#include "QuitOnSignal.h"

#include <QApplication>

void QuitOnSignal::Quit() {
    // Closing first lets each window's close handler run before the loop ends.
    QApplication::closeAllWindows();
    QCoreApplication::exit(0);
}
