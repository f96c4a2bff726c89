#include "SettingNotes.h"

namespace {

// Whether the decimal text has a non-zero digit past `kept` fraction
// digits: only then did encoding it round.
bool Rounded(const QString& value, int kept) {
    const QString text = value.trimmed();
    const qsizetype point = text.indexOf(u'.');
    if (point < 0)
        return false;
    const QString dropped = text.mid(point + 1 + kept);
    return std::any_of(dropped.begin(), dropped.end(), [](QChar c) { return c != u'0'; });
}

bool IsOffset(const Setting& setting) {
    return FactsOf(setting.field).kind == FieldKind::Offset;
}

} // namespace

QStringList SettingNotes(const Setting& setting, const QString& value, const QString& name) {
    QStringList notes;
    const QString said = QStringLiteral("%1 = %2: ").arg(name, value.trimmed());
    if (IsOffset(setting) && Rounded(value, 1))
        notes << said + QStringLiteral("按 %1 写入 (偏移值取到 0.1, 逢五取偶)")
                            .arg(setting.ExpectedText());
    if (FactsOf(setting.field).kind == FieldKind::Station && Rounded(value, 0))
        notes << said + QStringLiteral("按 %1 写入 (站地址取整, 逢五取偶)")
                            .arg(setting.ExpectedText());
    if (IsOffset(setting)) {
        const int tenths = setting.expected; // an offset's value is in tenths
        // The register takes more: a value outside still goes out, with a warning.
        if (tenths < kOffsetLowTenths || tenths > kOffsetHighTenths)
            notes << said + QStringLiteral("警告: 超出偏移值设置范围 -12.8~12.7, 仍照样写入");
    }
    return notes;
}
