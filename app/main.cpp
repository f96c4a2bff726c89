#include "Artwork.h"
#include "CommandLine.h"
#include "Fonts.h"
#include "ParentConsole.h"
#include "QuitOnSignal.h"
#include "SplashMain.h"
#include "SystemSerialLibrary.h"
#include "WindowTrace.h"

#include <QApplication>
#include <optional>

int main(int argc, char* argv[]) {
    UseParentConsole();
    // Before any window system is touched: --help, --version, a bad option
    // and a missing display end here.
    if (const std::optional<int> status = HandleCommandLine(argc, argv))
        return *status;
    auto displayFailureExit = std::make_optional<DisplayFailureExit>();
    QApplication app(argc, argv);
    displayFailureExit.reset();
    const QuitOnSignal quitOnSignal; // logout, Ctrl+C: end as the close box does
    QApplication::setApplicationName(QStringLiteral("qx57"));
    QApplication::setApplicationVersion(QStringLiteral(QX57_VERSION));
    QApplication::setQuitOnLastWindowClosed(true);
    QApplication::setWindowIcon(AppIcon());
    InstallFontSubstitutions();
    ReportMissingFont();
    InstallWindowTrace();
    // The machine's serial ports, for the whole run; the port list follows
    // adapters plugged in or pulled out (QX57_PORTS fixes it instead).
    SystemSerialLibrary library(PortSource::FromEnvironment());
    Main(library);
    return QApplication::exec();
}
