#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

// Our own pictures, kept as SVG sources and drawn when first asked for.

// The splash picture, 800 x 641.
QPixmap SplashArtwork();

// The sides of the pictures the window icon carries.
inline constexpr int kAppIconSides[] = {16, 24, 32, 48, 64, 128, 256};

// The window icon, drawn for 24 x 24 and rendered at the sizes desktops ask for.
QIcon AppIcon();

// The window icon as a side x side picture with a transparent ground. Needs
// no application object, so a build step can write the menu icons with it.
QImage AppIconImage(int side);
