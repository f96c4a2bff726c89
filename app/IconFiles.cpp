// Build step: writes the window icon as PNG files for the desktop's icon
// theme, DIR/<side>x<side>/apps/qx57.png for each side given.
//   qx57_icon_files DIR 16 32 48 ...
#include "Artwork.h"

#include <QDir>
#include <QStringList>
#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DIR SIDE...\n", argv[0]);
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    for (int i = 2; i < argc; ++i) {
        bool whole = false;
        const int side = QString::fromLocal8Bit(argv[i]).toInt(&whole);
        if (!whole || side < 1 || side > 1024) {
            std::fprintf(stderr, "%s: not an icon size: %s\n", argv[0], argv[i]);
            return 2;
        }
        const QString folder = QStringLiteral("%1x%1/apps").arg(side);
        const QString file = root.filePath(folder + QStringLiteral("/qx57.png"));
        if (!root.mkpath(folder) || !AppIconImage(side).save(file, "PNG")) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(file));
            return 1;
        }
    }
    return 0;
}
