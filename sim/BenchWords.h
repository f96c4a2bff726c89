#pragma once

#include "ChannelList.h"
#include "FaultWords.h"

#include <QString>
#include <QStringList>
#include <vector>

// What a technician does at the module's inputs during the wiring checks,
// as words of the control file: a copper short across an input, a warmed
// sensor tip, a thermocouple with its legs swapped at the terminals. The
// module reads each through its thermocouple arithmetic (ChannelInput).
struct BenchInputs {
    ChannelSet shorted{false, false};
    ChannelSet warmed{false, false};
    ChannelSet reversed{false, false};

    bool operator==(const BenchInputs&) const = default;
};

// Applies "short=N", "warm=N" or "reversed=N" (N: 1, 2, 1,2 or none); false
// for any other key or a bad channel list.
bool ApplyBenchWord(const QString& key, const QString& value, BenchInputs& bench);
// "short=1 warm=1,2" ...; none for no word in force.
QStringList DescribeBenchInputs(const BenchInputs& bench);
// Their entries in the fault word table.
const std::vector<FaultWord>& BenchFaultWords();
