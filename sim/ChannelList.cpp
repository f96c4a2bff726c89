/*
 * Parses and prints the two-channel lists used by the fault and bench words. The empty set parses
 * from "none" but prints as "", and "" itself does not parse.
 */
#include "ChannelList.h"

#include <QStringList>

std::optional<ChannelSet> ParseChannelList(const QString& text) {
    ChannelSet named{false, false};
    if (text == QLatin1String("none"))
        return named;
    // Order and repeats don't matter, so "2,1,1" names both channels; an empty part, as in "1,",
    // refuses the whole list.
    for (const QString& part : text.split(QLatin1Char(','))) {
        if (part == QLatin1String("1"))
            named[0] = true;
        else if (part == QLatin1String("2"))
            named[1] = true;
        else
            return std::nullopt;
    }
    return named;
}

QString ChannelListText(const ChannelSet& channels) {
    QStringList numbers;
    if (channels[0])
        numbers << QStringLiteral("1");
    if (channels[1])
        numbers << QStringLiteral("2");
    return numbers.join(QLatin1Char(','));
}
