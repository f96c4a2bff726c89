#include "Artwork.h"

// How the pictures are drawn depends on the build: ArtworkSvg.cpp renders
// the SVG sources at run time, ArtworkPng.cpp takes them as drawn at build
// time.

QIcon AppIcon() {
    QIcon icon;
    for (const int side : kAppIconSides)
        icon.addPixmap(QPixmap::fromImage(AppIconImage(side)));
    return icon;
}
