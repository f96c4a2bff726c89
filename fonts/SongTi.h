#pragma once

#include <QFont>

// The tool draws in "宋体" (SimSun), which Linux does not ship.
// Installs CJK faces as its substitutes, serif ones first, so sizes and
// stroke shapes stay close to the intended look; then the other faces the
// package may have pulled in. Safe to call more than once.
void InstallFontSubstitutions();

// "宋体" at a point size, GB2312 text.
QFont SongTi(qreal pointSize, bool bold = false);
