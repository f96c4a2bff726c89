/*
 * Makes buttons and captioned frames in 宋体 at the namespace's point sizes. Each is created with
 * the given parent as its Qt parent.
 */
#include "LaidOut.h"

#include "Fonts.h"

#include <QGroupBox>
#include <QPushButton>

namespace LaidOut {

QPushButton* Button(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setFont(SongTi(kControlPt));
    return button;
}

QGroupBox* Frame(QWidget* parent, const QString& caption) {
    auto* frame = new QGroupBox(caption, parent);
    frame->setFont(SongTi(kFramePt));
    return frame;
}

} // namespace LaidOut
