#pragma once

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

// The windows were laid out in twips; 15 twips make a pixel at 96 dpi.
constexpr int Px(int twips) {
    return twips / 15;
}

inline QRect Twips(int left, int top, int width, int height) {
    return QRect(Px(left), Px(top), Px(width), Px(height));
}

// Both windows open centred on the screen. A Wayland client cannot place its
// windows: there the compositor does it.
inline void CentreOnScreen(QWidget& window) {
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
}

// A window asked for again comes to the front, restored if minimised.
inline void BringToFront(QWidget& window) {
    if (window.isMinimized())
        window.showNormal();
    window.show();
    window.raise();
    window.activateWindow();
}
