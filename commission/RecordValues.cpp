/*
 * Converts between module values and a commissioning record's entries, keyed by each field's JSON
 * key from FieldTable, and derives record data from job results: the station address, the probe
 * registers, the trend state and per-channel range states. Going back from a key to a field
 * searches FieldTable, so a key the table lacks falls back to its raw text and number.
 */
#include "RecordValues.h"

#include "ChannelReading.h"
#include "ProfileCompare.h"
#include "RegisterMap.h"
#include "ReplyDecoder.h"
#include "TrendView.h"
#include "TypeFacts.h"

#include <algorithm>

RecordValue RecordValueOf(const FieldUpdate& update) {
    return {FieldKey(update.field), update.value, OpenSensor(update)};
}

std::vector<RecordValue> RecordValuesOf(const std::vector<FieldUpdate>& updates) {
    std::vector<RecordValue> values;
    values.reserve(updates.size());
    for (const FieldUpdate& update : updates)
        values.push_back(RecordValueOf(update));
    return values;
}

RecordValue WrittenValueOf(const Setting& setting) {
    return RecordValueOf({setting.field, setting.expected});
}

// Linear search comparing the record key with each jsonKey, where the first match wins.
std::optional<FieldUpdate> FieldUpdateOf(const RecordValue& value) {
    const auto& table = FieldTable();
    const auto facts = std::find_if(table.begin(), table.end(), [&](const FieldFacts& f) {
        return value.key == QLatin1String(f.jsonKey);
    });
    if (facts == table.end())
        return std::nullopt;
    return FieldUpdate{facts->field, value.value};
}

QString RecordLabel(const QString& key) {
    // Only the key is used for the lookup, so the value 0 and the false flag are never read.
    const auto update = FieldUpdateOf({key, 0, false});
    return update ? FieldLabel(update->field) : key;
}

QString RecordText(const RecordValue& value) {
    const auto update = FieldUpdateOf(value);
    if (!update)
        return QString::number(value.value);
    return FieldText(*update);
}

void PutJobValues(CommissioningRecord& record, const JobValues& job) {
    // The address as left is preferred. If the job did not read it, the as-found address is used,
    // and 0 is used when neither was read.
    auto station = ValueOf(Field::StationAddress, job.asLeft);
    if (!station)
        station = ValueOf(Field::StationAddress, job.asFound);
    record.station = station ? station->value : 0;
    record.asFound = RecordValuesOf(job.asFound);
    // written is cleared before it is filled, and the value lists are assigned whole, so calling
    // this again replaces the record's values rather than appending to them.
    record.written.clear();
    for (const Setting& setting : job.written)
        record.written.push_back(WrittenValueOf(setting));
    record.asLeft = RecordValuesOf(job.asLeft);
    record.probeRegisters = job.probe;
}

std::optional<ProbeRegisters> ProbeRegistersOf(const ByteArray& answer) {
    // A reply is taken only if it yields exactly as many words as ProbeRegisters holds. A short or
    // failed reply gives nullopt rather than a partly filled set.
    const std::vector<std::uint16_t> words = ReplyWords(answer, ProbeRequest().count);
    ProbeRegisters registers{};
    if (words.size() != registers.size())
        return std::nullopt;
    std::copy(words.begin(), words.end(), registers.begin());
    return registers;
}

TrendState TrendStateOf(const ReadingSeries& series) {
    // The state is None until the series reaches back far enough: for a last sample at time T,
    // some sample at or before T − kStableMs must exist before HeldSteady judges the last sample.
    if (series.IsEmpty() || series.LastAtOrBefore(series.Last().timeMs - TrendView::kStableMs) < 0)
        return TrendState::None;
    return HeldSteady(series, series.Size() - 1) ? TrendState::Stable : TrendState::Unstable;
}

std::vector<RangeWarning> RangeWarningsOf(const std::vector<FieldUpdate>& values) {
    std::vector<RangeWarning> warnings;
    // A channel gets an entry only when both its reading and its type code were read and
    // CheckReading gives a verdict, so the result can be shorter than the channel list.
    for (const Thermo::ChannelFields& channel : Thermo::Channels()) {
        const auto reading = ValueOf(channel.temperature, values);
        const auto code = ValueOf(channel.type, values);
        const auto verdict =
            reading && code ? Thermo::CheckReading(reading->value, code->value) : std::nullopt;
        if (!verdict)
            continue;
        // Any verdict other than Ok or OutsideWorking becomes Impossible.
        const RangeState state = *verdict == Thermo::RangeVerdict::Ok ? RangeState::Ok
                                 : *verdict == Thermo::RangeVerdict::OutsideWorking
                                     ? RangeState::OutsideWorking
                                     : RangeState::Impossible;
        warnings.push_back({channel.channel, state});
    }
    return warnings;
}
