#pragma once

#include "SongTi.h" // the windows' face, InstallFontSubstitutions

#include <QString>
#include <QStringList>
#include <functional>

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
