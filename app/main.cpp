#include "Artwork.h"
#include "Fonts.h"
#include "QtSerialLibrary.h"
#include "QuitOnSignal.h"
#include "SplashMain.h"
#include "WindowTrace.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QuitOnSignal quitOnSignal; // logout, Ctrl+C: end as the close box does
    QApplication::setApplicationName(QStringLiteral("qx57"));
    QApplication::setQuitOnLastWindowClosed(true);
    QApplication::setWindowIcon(AppIcon());
    InstallFontSubstitutions();
    InstallWindowTrace();
    // The machine's serial ports, for the whole run; the port list follows
    // adapters plugged in or pulled out (QX57_PORTS fixes it instead).
    QtSerialLibrary library(PortSource::FromEnvironment());
    Main(library);
    return QApplication::exec();
}
