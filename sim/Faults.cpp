/*
 * Turns fault words, from the --fault option or a control file, into a FaultSet, and turns a
 * FaultSet back into words for the log. ParseFaults cuts '#' comments line by line, splits the
 * rest on white space and hands each word to ApplyWord. ApplyWord changes one field of the set per
 * word. A word it cannot take is collected as an error while the other words still apply.
 * DescribeFaults walks the fields in a fixed order of its own, whatever order the words came in,
 * and prints those that are set.
 */
#include "Faults.h"

#include "ChannelList.h"
#include "FaultWords.h"

#include <QRegularExpression>

namespace {

// Upper bound for split and delay values: 600000 ms, ten minutes.
constexpr int kMaxMs = 600'000;
// Upper bound for the pace of flood=N, in bytes per second.
constexpr int kMaxFloodBytesPerSecond = 1'000'000;

// "50" or "50ms" -> 50
std::optional<int> Milliseconds(QString text) {
    // Only a trailing "ms" is dropped, so "50ms" and "50" both give 50. "0.5s" fails toInt and
    // "-1" fails the range check, and both give nullopt.
    if (text.endsWith(QLatin1String("ms")))
        text.chop(2);
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 0 || value > kMaxMs)
        return std::nullopt;
    return value;
}

// Returns false for an unknown key or a bad value. Every branch here returns before it touches the
// set, so a rejected word leaves it as it was; bench words are left to ApplyBenchWord.
bool ApplyWord(const QString& word, FaultSet& faults) {
    // Only the first '=' splits, so "refuse-write=0x=1" gives the value "0x=1", which fails
    // toUInt.
    const qsizetype eq = word.indexOf(QLatin1Char('='));
    const QString key = eq < 0 ? word : word.left(eq);
    const QString value = eq < 0 ? QString() : word.mid(eq + 1);
    if (eq < 0) {
        // "none" resets the whole set, bench inputs included, so only the words after it on the
        // same text remain.
        if (key == QLatin1String("silent"))
            faults.silent = true;
        else if (key == QLatin1String("bad-crc"))
            faults.badCrc = true;
        else if (key == QLatin1String("garbage"))
            faults.garbage = true;
        else if (key == QLatin1String("echo"))
            faults.echo = true;
        else if (key == QLatin1String("adapter-echo"))
            faults.adapterEcho = true;
        else if (key == QLatin1String("miss-write"))
            faults.missWrite = true;
        else if (key == QLatin1String("bad-confirm"))
            faults.badConfirm = true;
        else if (key == QLatin1String("wrong-confirm"))
            faults.wrongConfirm = true;
        else if (key == QLatin1String("keep-rate"))
            faults.keepRate = true;
        else if (key == QLatin1String("flood"))
            faults.flood = true;
        else if (key == QLatin1String("unplug"))
            faults.unplug = true;
        else if (key == QLatin1String("drift"))
            faults.drift = true;
        else if (key == QLatin1String("none"))
            faults = {};
        else
            return false;
        return true;
    }
    // split and delay share the millisecond parser; the ternary picks which optional gets the
    // value. 0 is accepted and kept as a set value, so DescribeFaults prints "split=0".
    if (key == QLatin1String("split") || key == QLatin1String("delay")) {
        const auto ms = Milliseconds(value);
        if (!ms)
            return false;
        (key == QLatin1String("split") ? faults.splitGapMs : faults.delayMs) = ms;
        return true;
    }
    // flood=N sets the flag and the pace. A later bare "flood" sets only the flag, so the earlier
    // pace stays.
    if (key == QLatin1String("flood")) {
        bool ok = false;
        const int pace = value.toInt(&ok);
        if (!ok || pace <= 0 || pace > kMaxFloodBytesPerSecond)
            return false;
        faults.flood = true;
        faults.floodBytesPerSecond = pace;
        return true;
    }
    if (key == QLatin1String("exception")) {
        bool ok = false;
        const int code = value.toInt(&ok);
        // The code goes into the single code byte of the exception reply, hence 1..255.
        if (!ok || code < 1 || code > 0xFF)
            return false;
        faults.exceptionCode = code;
        return true;
    }
    if (key == QLatin1String("refuse-write")) {
        bool ok = false;
        // Base 0 takes C prefixes: "0x0258" and "600" both give 600, while "0600" is read as
        // octal, giving 384.
        const uint reg = value.toUInt(&ok, 0); // 0x0258 or 600
        if (!ok || reg > 0xFFFF)
            return false;
        faults.refuseWrite = static_cast<std::uint16_t>(reg);
        return true;
    }
    if (key == QLatin1String("open-sensor")) {
        const auto open = ParseChannelList(value);
        if (!open)
            return false;
        // The parsed list replaces both channels' flags; it is not merged with earlier ones.
        faults.openSensor = *open;
        return true;
    }
    // Any other key, with a value, is left to the bench words, and their answer decides success.
    return ApplyBenchWord(key, value, faults.bench);
}

} // namespace

// Starts from a copy of base. Empty text returns base unchanged with no errors, and a repeated
// word is applied again, so the last one wins.
FaultParse ParseFaults(const QString& text, const FaultSet& base) {
    FaultParse result{base, {}};
    static const QRegularExpression space(QStringLiteral("\\s+"));
    for (QString line : text.split(QLatin1Char('\n'))) {
        // The cut is per line, so a comment ends at the newline and the next line's words still
        // count.
        const qsizetype hash = line.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            line.truncate(hash);
        for (const QString& word : line.split(space, Qt::SkipEmptyParts))
            if (!ApplyWord(word, result.faults))
                result.errors << word;
    }
    return result;
}

QString DescribeFaults(const FaultSet& f) {
    QStringList words;
    if (f.silent)
        words << QStringLiteral("silent");
    if (f.badCrc)
        words << QStringLiteral("bad-crc");
    if (f.splitGapMs)
        words << QStringLiteral("split=%1").arg(*f.splitGapMs);
    if (f.delayMs)
        words << QStringLiteral("delay=%1").arg(*f.delayMs);
    if (f.garbage)
        words << QStringLiteral("garbage");
    if (f.echo)
        words << QStringLiteral("echo");
    if (f.adapterEcho)
        words << QStringLiteral("adapter-echo");
    if (f.missWrite)
        words << QStringLiteral("miss-write");
    if (f.badConfirm)
        words << QStringLiteral("bad-confirm");
    if (f.wrongConfirm)
        words << QStringLiteral("wrong-confirm");
    if (f.keepRate)
        words << QStringLiteral("keep-rate");
    if (f.exceptionCode)
        words << QStringLiteral("exception=%1").arg(*f.exceptionCode);
    // A flood with a pace prints as flood=N, without one as bare flood.
    if (f.flood && f.floodBytesPerSecond)
        words << QStringLiteral("flood=%1").arg(*f.floodBytesPerSecond);
    else if (f.flood)
        words << QStringLiteral("flood");
    if (f.openSensor[0] || f.openSensor[1])
        words << QStringLiteral("open-sensor=") + ChannelListText(f.openSensor);
    if (f.drift)
        words << QStringLiteral("drift");
    if (f.refuseWrite)
        words << QStringLiteral("refuse-write=0x%1").arg(*f.refuseWrite, 4, 16, QLatin1Char('0'));
    words << DescribeBenchInputs(f.bench);
    if (f.unplug)
        words << QStringLiteral("unplug");
    // "无" stands only when no field and no bench word produced anything.
    return words.isEmpty() ? QStringLiteral("无") : words.join(QLatin1Char(' '));
}

std::uint16_t ControlFileChecksum(const QByteArray& content) {
    return qChecksum(content);
}

QString FaultSyntaxHelp() {
    return QStringLiteral("故障词 (--fault 和控制文件通用):\n") + FaultWordsHelp() +
           QStringLiteral(
               "\n"
               "控制文件 (--control FILE):\n"
               "  文本文件, 故障词之间用空格或换行分隔, '#' 之后到行尾是注释.\n"
               "  文件内容就是当前起作用的全部故障: 每次内容改变 (每 100 毫秒检查一次)\n"
               "  或收到 SIGUSR1 时, 整个文件重新读入, 取代此前的故障, 包括启动时给出的.\n"
               "  空文件清除所有故障; 文件不存在时什么也不变. 启动时若文件已存在则立即读入.\n"
               "  请整体替换文件 (写临时文件再改名), 以免读到写了一半的内容.\n"
               "  每次读入后输出一行 \"控制 | 故障: ... (文件校验 XXXX)\", 列出当前的故障;\n"
               "  XXXX 是文件内容的 CRC-16/X.25 (Qt 的 qChecksum), 十六进制小写.\n"
               "  例:  echo 'silent' > ctl; kill -USR1 <pid>     echo '' > ctl   (恢复正常)\n");
}
