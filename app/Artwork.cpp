#include "Artwork.h"

#include <QPainter>
#include <QSvgRenderer>

// The pictures live in a static library; its resource table has to be
// registered by hand before the first look-up.
static void RegisterArtwork() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(artwork);
        return true;
    }();
    (void)registered;
}

namespace {

QPixmap Render(const QString& resource, QSize size) {
    RegisterArtwork();
    QSvgRenderer renderer(resource);
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), size));
    return pixmap;
}

} // namespace

QPixmap SplashArtwork() {
    return Render(QStringLiteral(":/qx57/splash.svg"), QSize(800, 641));
}

QIcon AppIcon() {
    QIcon icon;
    for (int side : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(Render(QStringLiteral(":/qx57/icon.svg"), QSize(side, side)));
    return icon;
}
