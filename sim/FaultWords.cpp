/*
 * Holds the table of fault words, each with a Chinese help text and an English manual text. It
 * renders the table two ways: as indented plain text for the help message and as roff paragraphs
 * for the manual page. The table is built once, with the bench words spliced in before "none", and
 * both renderings walk it in that order.
 */
#include "FaultWords.h"

#include "BenchWords.h"

#include <QStringList>

namespace {

// The words of a technician's hands at the inputs go before "none", which
// stays last.
std::vector<FaultWord> WithBenchWords(std::vector<FaultWord> words) {
    const std::vector<FaultWord>& bench = BenchFaultWords();
    // end() - 1 needs a non-empty list whose last entry is "none"; the bench entries go just in
    // front of it, so "none" stays last.
    words.insert(words.end() - 1, bench.begin(), bench.end());
    return words;
}

} // namespace

const std::vector<FaultWord>& FaultWords() {
    // A function-local static built on the first call, so every caller shares the one vector and
    // the returned reference stays valid.
    static const std::vector<FaultWord> words = WithBenchWords({
        {"silent", "听到帧, 但不执行也不应答",
         "Hears frames but neither carries them out nor answers."},
        {"bad-crc", "执行并应答, 但应答的 CRC 是错的",
         "Carries out and answers, with a wrong CRC on the reply."},
        {"split=GAP", "应答分成两段发出, 中间停 GAP 毫秒",
         "Sends each reply in two pieces,\n.I GAP\nmilliseconds apart."},
        {"delay=MS", "应答前多等 MS 毫秒", "Waits\n.I MS\nmilliseconds more before each reply."},
        {"garbage", "应答前后各加几个随机字节",
         "Adds a few random bytes before and after each reply."},
        {"echo", "不执行请求, 把请求原样发回",
         "Sends each request back unchanged instead of carrying it out."},
        {"adapter-echo",
         "两线 RS-485 适配器不抑制回波: 线上听到的每个字节, 不论速率,\n"
         "都按线路速率立即原样送回; 模块照常应答",
         "Models a two-wire RS-485 adapter without echo suppression: every byte heard on the "
         "line, at any rate, comes straight back at the line rate; the module answers as "
         "usual."},
        {"miss-write", "听到写帧 (06, 10) 但不执行也不应答; 读照常应答",
         "Hears write frames (06, 10) but neither carries them out nor answers; reads are "
         "answered as usual."},
        {"bad-confirm", "执行写请求, 但确认帧的 CRC 是错的 (确认在线路上被干扰)",
         "Carries out writes, but their confirmation arrives with a corrupted CRC, as on a "
         "noisy line."},
        {"wrong-confirm", "执行写请求, 但确认帧带的值与写入的不同",
         "Carries out writes, but confirms them with another value than was sent."},
        {"keep-rate", "确认并保存新的波特率代码, 但线路仍以原来的波特率收发",
         "Confirms a write of the baud rate register and keeps the new code, but its line "
         "goes on at the old rate."},
        {"exception=N", "不执行任何请求, 一律以异常码 N (1 到 255) 应答",
         "Carries out no request and answers every one with exception code\n.I N\n(1 to 255)."},
        {"flood", "以线路速率不停地发随机字节, 不应答, 直到清除",
         "Sends random bytes at the line rate without pause and answers nothing, until "
         "cleared."},
        {"flood=N", "同上, 但每秒 N 字节 (最多 1000000), 不受线路速率限制, 如虚拟线路",
         "As\n.BR flood ,\nbut\n.I N\nbytes a second (up to 1000000) whatever the line rate, "
         "as a virtual line can."},
        {"open-sensor=N", "传感器断线: 1, 2, 1,2 或 none; 断线通道读数为 -2048",
         "Open sensor on channel 1, 2, 1,2, or none; an open channel reads \\-2048."},
        {"drift",
         "温度缓慢变化 (从此刻起): 通道1 以 5 分钟为周期在 ±3 度间起伏,\n"
         "通道2 从低 4 度处升温并稳定下来, 模块温度在几分钟内升高 1 度",
         "From the moment it is switched on, the temperatures move slowly, for a curve\n"
         "to watch on the tool's trend window: channel 1 swings \\(+-3 degrees over\n"
         "5 minutes, channel 2 comes up from 4 degrees below its value and settles\n"
         "within a few minutes, and the module warms by 1 degree.\n"
         "Together with\n.B \\-\\-no\\-drift\nthe curves are smooth."},
        {"refuse-write=REG", "写寄存器 REG (如 0x0258) 时不执行, 以异常码 04 应答",
         "A write to register\n.I REG\n(such as 0x0258) is not carried out and is answered "
         "with exception code 04."},
        {"unplug", "拔掉: 关闭伪终端并删除链接; 清除后在同一路径重建新的伪终端",
         "Closes the pseudo-terminal and removes the link, as an adapter pulled out; once "
         "cleared, a new pseudo-terminal appears at the same path."},
        {"none", "清除此前的所有故障词", "Clears all the words before it."},
    });
    return words;
}

QString FaultWordsHelp() {
    // Each word is padded to 18 columns after a two-space indent. Continuation lines of its help
    // get 20 spaces, so they line up under the first line's text.
    constexpr int kColumn = 18;
    const QString indent(2 + kColumn, QLatin1Char(' '));
    QString text;
    for (const FaultWord& w : FaultWords()) {
        // The help is decoded as UTF-8 because it is Chinese, while words are Latin-1; each of its
        // own line breaks starts a new indented line.
        const QStringList lines = QString::fromUtf8(w.help).split(QLatin1Char('\n'));
        text += QStringLiteral("  ") + QString::fromLatin1(w.word).leftJustified(kColumn) +
                lines.join(QLatin1Char('\n') + indent) + QLatin1Char('\n');
    }
    return text;
}

QString FaultWordsRoff() {
    QString roff;
    for (const FaultWord& w : FaultWords()) {
        QString word = QString::fromLatin1(w.word);
        // Hyphens become \- so roff sets each as a minus sign rather than as a hyphen.
        word.replace(QLatin1Char('-'), QLatin1String("\\-"));
        const qsizetype eq = word.indexOf(QLatin1Char('='));
        roff += QStringLiteral(".TP\n");
        // A word with '=' uses .BI, with the part through '=' in bold and the placeholder in
        // italic: "delay=MS" gives ".BI delay= MS". Other words use .B.
        roff += eq < 0 ? QStringLiteral(".B ") + word
                       : QStringLiteral(".BI ") + word.left(eq + 1) + QLatin1Char(' ') +
                             word.mid(eq + 1);
        // The manual text goes in as written, so its own .I, .B and .BR lines and its backslash
        // escapes reach roff as requests.
        roff += QLatin1Char('\n') + QString::fromUtf8(w.manual) + QLatin1Char('\n');
    }
    return roff;
}
