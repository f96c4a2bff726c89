#pragma once

#include <QString>
#include <QStringList>

// What the system at hand offers for the window's Chinese text.

// The faces that stand in for "宋体", the preferred first.
QStringList SongTiSubstitutes();

// Faces for the characters the substitutes lack, above all those beyond
// Unicode's basic plane (CJK Extension B, such as 𠀀 U+20000), which a
// technician's tag or note may hold; the first installed one serves.
QStringList FallbackFaces();

// What to tell the user when no installed font has the Chinese characters:
// English (readable without the font), then Chinese, each with how to get
// one on this system.
QString NoChineseFontText();
