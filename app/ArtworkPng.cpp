#include "Artwork.h"

#include <iterator>

// Without an SVG renderer (the Windows build has no Qt Svg), the pictures
// are drawn from the same SVG sources when the program is built, at the
// sizes it shows them; an icon size in between is scaled from the next
// larger one.

namespace {

QImage Picture(const QString& name) {
    return QImage(QStringLiteral(":/qx57/") + name);
}

} // namespace

QPixmap SplashArtwork() {
    return QPixmap::fromImage(Picture(QStringLiteral("splash.png")));
}

QImage AppIconImage(int side) {
    int drawn = kAppIconSides[std::size(kAppIconSides) - 1];
    for (const int candidate : kAppIconSides)
        if (candidate >= side) {
            drawn = candidate;
            break;
        }
    const QImage image = Picture(QStringLiteral("icon-%1.png").arg(drawn));
    if (drawn == side)
        return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
