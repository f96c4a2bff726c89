/*
 * Maps the control file's bench words onto the three channel sets of BenchInputs. Applying and
 * describing go through the same table of member pointers, so they share keys and order (short,
 * warm, reversed). The help entries are a separate fixed list.
 */
#include "BenchWords.h"

namespace {

struct BenchWord {
    const char* key;
    // Pointer to the BenchInputs member this word sets; `bench.*channels` reaches that member in a
    // given BenchInputs.
    ChannelSet BenchInputs::*channels;
};

constexpr BenchWord kWords[] = {
    {"short", &BenchInputs::shorted},
    {"warm", &BenchInputs::warmed},
    {"reversed", &BenchInputs::reversed},
};

} // namespace

// The first matching key ends the search. A bad channel list returns false and leaves bench
// unchanged.
bool ApplyBenchWord(const QString& key, const QString& value, BenchInputs& bench) {
    for (const BenchWord& word : kWords) {
        if (key != QLatin1String(word.key))
            continue;
        const auto channels = ParseChannelList(value);
        if (!channels)
            return false;
        // The whole set is replaced, not merged: warm=1 then warm=2 leaves only channel 2 warmed.
        bench.*word.channels = *channels;
        return true;
    }
    return false;
}

QStringList DescribeBenchInputs(const BenchInputs& bench) {
    QStringList words;
    for (const BenchWord& word : kWords) {
        // An all-false set prints as empty and its word is left out. For example, shorted
        // {true,false} and warmed {true,true} give "short=1" and "warm=1,2", and a default
        // BenchInputs gives an empty list.
        const QString channels = ChannelListText(bench.*word.channels);
        if (!channels.isEmpty())
            words << QLatin1String(word.key) + QLatin1Char('=') + channels;
    }
    return words;
}

// Built once on the first call. The English texts carry roff requests on their own lines for the
// manual page.
const std::vector<FaultWord>& BenchFaultWords() {
    static const std::vector<FaultWord> words{
        {"short=N",
         "通道 N (1, 2, 1,2 或 none) 的输入端被铜线短接:\n"
         "端子电压约 1 秒内降到零, 读数稳定到模块温度 (冷端)",
         "The input of channel\n.I N\n(1, 2, 1,2, or none) is shorted with copper wire: its "
         "terminal voltage falls to zero within about a second, and the reading settles to "
         "the module temperature, the cold junction."},
        {"warm=N",
         "通道 N 的热电偶测量端被加热 (从此刻起):\n"
         "约 8 秒内升温 5 度, 最终高出 8 度",
         "From the moment it is switched on, the tip of the thermocouple on channel\n.I N\n"
         "is warmed, as by a hand: 5 degrees up within about 8 seconds, 8 in the end; the "
         "reading rises with it."},
        {"reversed=N",
         "通道 N 的热电偶正负极接反: 电压反号, 加热时读数下降\n"
         "(warm=N reversed=N 即读数下降)",
         "The thermocouple of channel\n.I N\nis wired with its legs swapped: its voltage "
         "counts against the cold-junction compensation, and warming its tip makes the "
         "reading fall\n.RB ( warm=N\n.B reversed=N\nis a falling reading)."},
    };
    return words;
}
