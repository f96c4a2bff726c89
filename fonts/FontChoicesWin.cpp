#include "FontChoices.h"

QStringList SongTiSubstitutes() {
    // SimSun is "宋体" itself, under the name a system in another language
    // knows it by; Microsoft YaHei comes with every Windows since Vista.
    // The faces of a Linux desktop follow, which Wine finds there.
    return {
        QStringLiteral("SimSun"),           QStringLiteral("NSimSun"),
        QStringLiteral("Microsoft YaHei"),  QStringLiteral("Microsoft YaHei UI"),
        QStringLiteral("SimHei"),           QStringLiteral("Noto Serif CJK SC"),
        QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei"),
    };
}

QStringList FallbackFaces() {
    // Extension B comes with the Chinese supplemental fonts.
    return {QStringLiteral("SimSun-ExtB"), QStringLiteral("MingLiU-ExtB")};
}

QString NoChineseFontText() {
    return QStringLiteral(
        "No installed font has the Chinese characters of this program, so its texts show as "
        "empty boxes. Add the Chinese (Simplified) supplemental fonts: Settings > Apps > "
        "Optional features > Add a feature.\n"
        "没有安装含中文字符的字体, 本程序的文字会显示为方框. 请添加简体中文补充字体: "
        "设置 > 应用 > 可选功能 > 添加功能 > 中文(简体)补充字体.");
}
