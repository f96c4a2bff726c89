// qx57ctl-report: qx57ctl's `report` command on Qt Gui, drawn off any
// screen. qx57ctl runs it with its own arguments.
#include "CtlMain.h"
#include "ReportPdf.h"

#include <QGuiApplication>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

int main(int argc, char* argv[]) {
#ifdef Q_OS_WIN
    SetConsoleOutputCP(CP_UTF8);
#else
    // No display needed. Windows' own platform needs none either, and is
    // the one the package ships.
    qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    KeepQtQuiet();
    const QGuiApplication app(argc, argv);
    return CtlMain(WriteReportPdf);
}
