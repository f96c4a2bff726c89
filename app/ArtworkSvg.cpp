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

QImage Render(const QString& resource, QSize size) {
    RegisterArtwork();
    QSvgRenderer renderer(resource);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), size));
    painter.end();
    return image;
}

} // namespace

QPixmap SplashArtwork() {
    return QPixmap::fromImage(Render(QStringLiteral(":/qx57/splash.svg"), QSize(800, 641)));
}

QImage AppIconImage(int side) {
    return Render(QStringLiteral(":/qx57/icon.svg"), QSize(side, side));
}
