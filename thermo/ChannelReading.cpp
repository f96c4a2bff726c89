/*
 * Keeps a fixed two-entry table that pairs each channel with its temperature and type fields,
 * finds the entry a field belongs to, and checks a wire reading against a type code's range.
 */
#include "ChannelReading.h"

#include <algorithm>

namespace Thermo {

const std::array<ChannelFields, 2>& Channels() {
    static const std::array<ChannelFields, 2> channels{{
        {1, Field::Ch1Temperature, Field::Ch1Type},
        {2, Field::Ch2Temperature, Field::Ch2Type},
    }};
    return channels;
}

const ChannelFields* ChannelOf(Field field) {
    const auto& all = Channels();
    // Linear search over both entries; a field that matches neither gives nullptr.
    const auto it = std::find_if(all.begin(), all.end(), [field](const ChannelFields& c) {
        return c.temperature == field || c.type == field;
    });
    return it == all.end() ? nullptr : &*it;
}

std::optional<RangeVerdict> CheckReading(int tenths, int typeCode) {
    const auto celsius = CelsiusOfWire(tenths);
    const auto type = TypeOfCode(typeCode);
    if (!celsius || !type)
        return std::nullopt;
    return CheckRange(*type, *celsius);
}

} // namespace Thermo
