#pragma once

#include <QFont>

// The windows are drawn in "宋体" (SimSun), which Linux does not ship.
// Installs serif CJK faces as its substitutes, so sizes and stroke shapes
// stay close to the intended look. Safe to call more than once.
void InstallFontSubstitutions();

// "宋体" at a point size, GB2312 text.
QFont SongTi(qreal pointSize, bool bold = false);
