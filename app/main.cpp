#include "Fonts.h"
#include "frmMain.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qx57"));
    InstallFontSubstitutions();
    frmMain window;
    window.show();
    return QApplication::exec();
}
