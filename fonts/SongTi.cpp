#include "SongTi.h"

#include <QString>
#include <QStringList>

namespace {
const QString kSongTi = QStringLiteral("宋体");
} // namespace

void InstallFontSubstitutions() {
    // Replaces any earlier list: the order is the preference. The last four
    // come with the packages the Debian package depends on as alternatives.
    QFont::removeSubstitutions(kSongTi);
    QFont::insertSubstitutions(kSongTi, {
                                            QStringLiteral("Noto Serif CJK SC"),
                                            QStringLiteral("Source Han Serif SC"),
                                            QStringLiteral("Noto Serif CJK TC"),
                                            QStringLiteral("Source Han Serif TC"),
                                            QStringLiteral("Noto Serif CJK JP"),
                                            QStringLiteral("AR PL UMing CN"),
                                            QStringLiteral("AR PL SungtiL GB"),
                                            QStringLiteral("Noto Sans CJK SC"),
                                            QStringLiteral("WenQuanYi Micro Hei"),
                                            QStringLiteral("WenQuanYi Zen Hei"),
                                        });
}

QFont SongTi(qreal pointSize, bool bold) {
    QFont font(kSongTi);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    // The substitutes are serif faces; keep a serif fallback if none is there.
    font.setStyleHint(QFont::Serif);
    return font;
}
