#include "SongTi.h"

#include "FontChoices.h"

#include <QString>
#include <QStringList>

namespace {
const QString kSongTi = QStringLiteral("宋体");
} // namespace

void InstallFontSubstitutions() {
    // Replaces any earlier list: the order is the preference.
    QFont::removeSubstitutions(kSongTi);
    QFont::insertSubstitutions(kSongTi, SongTiSubstitutes());
}

QFont SongTi(qreal pointSize, bool bold) {
    QFont font(kSongTi);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    // The substitutes are serif faces; keep a serif fallback if none is there.
    font.setStyleHint(QFont::Serif);
    return font;
}
