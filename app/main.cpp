#include "Artwork.h"
#include "Fonts.h"
#include "SplashMain.h"
#include "WindowTrace.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qx57"));
    QApplication::setQuitOnLastWindowClosed(true);
    QApplication::setWindowIcon(AppIcon());
    InstallFontSubstitutions();
    InstallWindowTrace();
    Main();
    return QApplication::exec();
}
