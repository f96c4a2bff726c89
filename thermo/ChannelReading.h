#pragma once

#include "ModuleFields.h"
#include "TypeFacts.h"

#include <array>
#include <optional>

// A channel as the table of fields holds it: its temperature and the type it
// is set to. Every front end checks a channel's reading against that type.
namespace Thermo {

struct ChannelFields {
    int channel; // 1 or 2
    Field temperature;
    Field type;
};

const std::array<ChannelFields, 2>& Channels();
// The channel whose temperature or type `field` is; nullptr for other fields.
const ChannelFields* ChannelOf(Field field);

// The range check of a temperature as the module sent it (tenths) under the
// type code it has set; nullopt for an open sensor or a code no list holds.
std::optional<RangeVerdict> CheckReading(int tenths, int typeCode);

} // namespace Thermo
