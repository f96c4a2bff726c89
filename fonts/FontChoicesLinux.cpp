#include "FontChoices.h"

QStringList SongTiSubstitutes() {
    // "宋体" has no file on Linux. Serif CJK faces first, so that sizes and
    // stroke shapes stay close to the intended look; the last four come with
    // the packages the Debian package depends on as alternatives.
    return {
        QStringLiteral("Noto Serif CJK SC"),   QStringLiteral("Source Han Serif SC"),
        QStringLiteral("Noto Serif CJK TC"),   QStringLiteral("Source Han Serif TC"),
        QStringLiteral("Noto Serif CJK JP"),   QStringLiteral("AR PL UMing CN"),
        QStringLiteral("AR PL SungtiL GB"),    QStringLiteral("Noto Sans CJK SC"),
        QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("WenQuanYi Zen Hei"),
    };
}

QStringList FallbackFaces() {
    // HanaMinB (fonts-hanazono, which the package recommends) has all of
    // Extension B; the others have much of it.
    return {QStringLiteral("HanaMinB"), QStringLiteral("HanaMinA"),
            QStringLiteral("BabelStone Han"), QStringLiteral("IPAmjMincho")};
}

QString NoChineseFontText() {
    return QStringLiteral(
        "No installed font has the Chinese characters of this program, so its texts show as "
        "empty boxes. Install one, e.g. as root (or with sudo): apt install fonts-noto-cjk\n"
        "没有安装含中文字符的字体, 本程序的文字会显示为方框. 请安装中文字体, 例如以 root "
        "身份 (或用 sudo) 运行: apt install fonts-noto-cjk");
}
