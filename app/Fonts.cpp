/*
 * Checks at start-up that some installed font can draw every non-ASCII character the main window
 * shows. The installed fonts come through a FontCatalog of two functions, which SystemFontCatalog
 * fills from Qt's font database and tests can replace. MissingFontNotice searches the families and
 * ReportMissingFont tells the user on stderr and in a box.
 */
#include "Fonts.h"

#include "FontChoices.h"
#include "MessageBox.h"

#include <QFontDatabase>
#include <QRawFont>
#include <QStringList>
#include <cstdio>

FontCatalog SystemFontCatalog() {
    return {
        [] {
            // Fonts that claim Simplified Chinese first, so the usual case
            // stops at the first family it opens.
            QStringList families = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
            // The remaining families are appended once each, so a family missing from the Chinese
            // list still counts and none is tested twice.
            for (const QString& family : QFontDatabase::families())
                if (!families.contains(family))
                    families << family;
            return families;
        },
        [](const QString& family, char32_t character) {
            const QRawFont raw = QRawFont::fromFont(QFont(family));
            return raw.isValid() && raw.supportsCharacter(character);
        },
    };
}

QString WindowCharacters() {
    // The Chinese first, then the other signs: ASCII is in every font and
    // decides nothing.
    return QStringLiteral("调试软件通迅口打开关闭自动查找实时温度读取所有偏移值设置传感器类型"
                          "站地址波特率模块请选择不支持范围为先串口本功能只能接一个设备"
                          "通讯状态连续的间隔显示轮询帧曲线配与记录℃QX57");
}

QString MissingFontNotice(const QString& text, const FontCatalog& catalog) {
    // toUcs4 turns surrogate pairs into single code points, matching the char32_t that covers
    // takes.
    const QList<uint> characters = text.toUcs4();
    for (const QString& family : catalog.families()) {
        bool all = true;
        for (const uint c : characters)
            if (!(all = catalog.covers(family, c)))
                break;
        if (all)
            return QString();
    }
    return NoChineseFontText();
}

bool ReportMissingFont(const FontCatalog& catalog) {
    const QString notice = MissingFontNotice(WindowCharacters(), catalog);
    if (notice.isEmpty())
        return false;
    std::fprintf(stderr, "qx57: %s\n", notice.toUtf8().constData());
    ShowMessage(notice, MsgIcon::Warning);
    return true;
}
