/*
 * Reads an INI-style profile into key/value entries that keep their line numbers, checks those
 * entries against the known keys and settings, and writes module values back out as profile text.
 * ReadProfile deals only with the file's syntax. CheckProfile builds on it: it pairs each key with
 * a setting name by its position in ProfileKeys and SettingNames, and it orders the settings as
 * SettingNames does rather than as the file does. ProfileText works the other way round and keeps
 * a value only if MakeSetting turns its shown text back into the same field and value. Both
 * readers stop at the first line they refuse and report only that error.
 */
#include "Profile.h"

#include <QFile>
#include <QStringDecoder>
#include <map>

namespace {

// The only section name accepted, compared exactly, so [Module] is refused.
const QString kSection = QStringLiteral("module");

// Strips one pair of surrounding double quotes, so key = "9600" and key = 9600 give the same
// value. A value that is a single quote character is left as it stands, and inner quotes are kept.
QString Unquoted(const QString& value) {
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
        return value.mid(1, value.size() - 2);
    return value;
}

} // namespace

Profile ReadProfile(const QString& path) {
    Profile profile;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        profile.error = QStringLiteral("无法读取配置文件 %1").arg(path);
        return profile;
    }
    // The whole file is decoded at once, and any invalid sequence refuses the file as a whole
    // instead of reading it with replacement characters.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(file.readAll());
    if (utf8.hasError()) {
        profile.error = QStringLiteral("配置文件 %1 不是 UTF-8 文本").arg(path);
        return profile;
    }
    // Returns a copy of profile with the error set, and any entries gathered so far travel with
    // it, so callers must test error before they use entries.
    const auto refuse = [&](int line, const QString& why) {
        profile.error = QStringLiteral("配置文件 %1 第 %2 行: %3").arg(path).arg(line).arg(why);
        return profile;
    };
    std::map<QString, int> seenOn; // key -> line
    bool inModule = false;
    int number = 0;
    // The text is split on '\n' only. trimmed() then removes a trailing '\r', so CRLF files read
    // the same, and line numbers count from 1.
    for (QString line : text.split(u'\n')) {
        ++number;
        line = line.trimmed();
        if (number == 1 && line.startsWith(QChar(0xFEFF)))
            line = line.mid(1).trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        // A header without its closing ']' gets an empty name and is refused like any other
        // section. Repeating [module] is allowed and only keeps inModule set.
        if (line.startsWith(u'[')) {
            const QString name =
                line.endsWith(u']') ? line.mid(1, line.size() - 2).trimmed() : QString();
            if (name != kSection)
                return refuse(number,
                              QStringLiteral("节 %1 不是 [module] (节名区分大小写)").arg(line));
            inModule = true;
            continue;
        }
        // Only the first '=' splits the line, so "a = b=c" gives the value "b=c". eq < 0 means
        // there is no '=', and eq == 0 means the key is empty.
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            return refuse(number, QStringLiteral("不是 键=值: %1").arg(line));
        const QString key = line.left(eq).trimmed();
        if (!inModule)
            return refuse(number, QStringLiteral("键 %1 不在 [module] 节中").arg(key));
        // Keys are compared exactly, so Baud and baud count as two different keys here. The error
        // names both lines, for example 3 and 7.
        if (const auto earlier = seenOn.find(key); earlier != seenOn.end()) {
            profile.error = QStringLiteral("配置文件 %1: 键 %2 在第 %3 行和第 %4 行重复设置")
                                .arg(path, key)
                                .arg(earlier->second)
                                .arg(number);
            return profile;
        }
        seenOn[key] = number;
        // The value is trimmed before it is unquoted, so spaces inside the quotes survive: key = "
        // x " gives " x ".
        profile.entries.push_back({key, Unquoted(line.mid(eq + 1).trimmed()), number});
    }
    return profile;
}

CheckedProfile CheckProfile(const QString& path) {
    CheckedProfile checked;
    const Profile read = ReadProfile(path);
    if (!read.error.isEmpty()) {
        checked.error = read.error;
        return checked;
    }
    const auto refuse = [&](int line, const QString& why) {
        // Drops the settings gathered so far, so a refused profile carries only its error.
        checked = CheckedProfile{};
        checked.error = QStringLiteral("配置文件 %1 第 %2 行: %3").arg(path).arg(line).arg(why);
        return checked;
    };
    const QStringList keys = ProfileKeys();
    const QStringList names = SettingNames();       // in the same order
    // The pointers aim into read.entries, which outlives this map.
    std::map<QString, const ProfileEntry*> entries; // setting name -> its line
    for (const ProfileEntry& entry : read.entries) {
        const qsizetype known = keys.indexOf(entry.key);
        if (known < 0)
            return refuse(entry.line, QStringLiteral("未知键 %1 (可用: %2)")
                                          .arg(entry.key, keys.join(QStringLiteral(", "))));
        // This relies on SettingNames having an entry for every index of ProfileKeys.
        entries[names[known]] = &entry;
    }
    // Walks the setting names rather than the file, so the file's own order has no effect on the
    // order of settings and entries.
    for (const QString& name : names) { // baud last
        const auto found = entries.find(name);
        if (found == entries.end())
            continue;
        const ProfileEntry& entry = *found->second;
        QString refusal;
        const auto setting = MakeSetting(name, entry.value, refusal);
        if (!setting)
            return refuse(entry.line,
                          QStringLiteral("%1 = %2: %3").arg(entry.key, entry.value, refusal));
        checked.settings.push_back(*setting);
        checked.entries.push_back(entry);
    }
    // A profile with only comments or a bare [module] header reads without error but is refused
    // here.
    if (checked.settings.empty())
        checked.error = QStringLiteral("配置文件 %1 的 [module] 节没有任何设置").arg(path);
    return checked;
}

// For each setting name in order, every value is tried, and a value is written under keys[i] only
// if its shown text makes a setting of that name with the same field and value. A value that
// matches no name is dropped.
QString ProfileText(const std::vector<FieldUpdate>& values) {
    QString text = QStringLiteral("[module]\n");
    const QStringList keys = ProfileKeys();
    const QStringList names = SettingNames(); // in the same order
    for (qsizetype i = 0; i < names.size(); ++i)
        for (const FieldUpdate& value : values) {
            const QString shown = FieldText(value);
            QString refusal;
            // Only what reads back as this very value: not "未知", not 43000.
            const auto setting = MakeSetting(names[i], shown, refusal);
            if (setting && setting->field == value.field && setting->expected == value.value)
                text += QStringLiteral("%1 = %2\n").arg(keys[i], shown);
        }
    return text;
}
