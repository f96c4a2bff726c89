#pragma once

#include "Fonts.h"

#include <QRect>
#include <QWidget>

// A control of the windows' drawings: named, at its place, in 宋体 at `pt`.
template <class W> W* Place(QWidget* parent, const char* name, const QRect& geometry, qreal pt) {
    auto* widget = new W(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    widget->setFont(SongTi(pt));
    return widget;
}
