#pragma once

#include <QString>
#include <array>
#include <optional>

// Which of the two channels a word names: "1", "2", "1,2" or "none".
using ChannelSet = std::array<bool, 2>;

std::optional<ChannelSet> ParseChannelList(const QString& text);
// "1", "2" or "1,2"; "" for neither.
QString ChannelListText(const ChannelSet& channels);
