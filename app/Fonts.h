#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <functional>

// The windows are drawn in "宋体" (SimSun), which Linux does not ship.
// Installs the system's CJK faces as its substitutes (FontChoices), so
// sizes and stroke shapes stay close to the intended look. Safe to call
// more than once.
void InstallFontSubstitutions();

// "宋体" at a point size, GB2312 text.
QFont SongTi(qreal pointSize, bool bold = false);

// The installed fonts as the start-up check sees them; tests pass their own.
struct FontCatalog {
    std::function<QStringList()> families; // likeliest first
    std::function<bool(const QString& family, char32_t character)> covers;
};
// The font database of the running application (QFontDatabase, QRawFont).
FontCatalog SystemFontCatalog();

// Every character other than ASCII that the main window shows, for the
// font check.
QString WindowCharacters();

// Empty when one family of the catalog covers every character of `text`;
// otherwise what to tell the user, in English (readable without the font)
// and in Chinese, with the package to install.
QString MissingFontNotice(const QString& text, const FontCatalog& catalog);

// At start-up: when no installed font covers the window's texts, says so on
// stderr and in a message box. Returns whether it did.
bool ReportMissingFont(const FontCatalog& catalog = SystemFontCatalog());
