/*
 * Builds writes for the module's writable fields from text or numbers. FieldTable gives each
 * field's name, register and kind. ReadRequests supplies the single-field read that reads the
 * value back. MakeSetting finds the entry by name and encodes the value by its kind, returning
 * nullopt with a refusal text when encoding fails. OffsetSetting makes the same offset write from
 * a number. ReadsCovering extends a read list until each field is read.
 */
#include "Setting.h"

#include "BaudRates.h"
#include "Encodings.h"
#include "ThermocoupleTypes.h"

#include <algorithm>

namespace {

// The read of this one field alone.
RequestCode SingleRead(Field field) {
    for (const ReadRequest& read : ReadRequests())
        if (read.fills.size() == 1 && read.fills.front().field == field)
            return read.code;
    // Falls back to RequestCode::Write when no read fills this field alone.
    return RequestCode::Write;
}

bool Reads(const std::vector<RequestCode>& reads, Field field) {
    // Each code in `reads` must name a read request, since FindReadRequest's result is
    // dereferenced.
    for (const RequestCode code : reads)
        for (const FieldSlot& slot : FindReadRequest(code)->fills)
            if (slot.field == field)
                return true;
    return false;
}

// The write of one register word, read back as `expected`.
Setting WriteOf(const FieldFacts& facts, std::uint16_t word, int expected) {
    return {QString::fromLatin1(facts.setName),       facts.field, SingleRead(facts.field),
            ModbusRequest::WriteOne(facts.reg, word), expected,    0};
}

std::optional<Setting> Refused(QString& refusal, const QString& why) {
    refusal = why;
    return std::nullopt;
}

} // namespace

std::vector<RequestCode> ReadsCovering(std::vector<RequestCode> base, bool writableOnly) {
    for (const FieldFacts& facts : FieldTable())
        if ((facts.writable || !writableOnly) && !Reads(base, facts.field))
            base.push_back(SingleRead(facts.field));
    return base;
}

std::optional<Setting> MakeSetting(const QString& what, const QString& value, QString& refusal) {
    refusal.clear();
    const auto& table = FieldTable();
    const auto facts = std::find_if(table.begin(), table.end(), [&](const FieldFacts& f) {
        // Entries with a null setName never match, so only named fields can be set.
        return f.setName && what == QLatin1String(f.setName);
    });
    // An unknown name returns with `refusal` still empty, cleared above.
    if (facts == table.end())
        return std::nullopt;
    Setting setting{what, facts->field, SingleRead(facts->field), {}, 0, 0};
    switch (facts->kind) {
    case FieldKind::Offset: {
        const auto tenths = EncodeOffset(value);
        if (!tenths)
            return Refused(refusal, kInvalidNumberText);
        // The expected value is the word read as signed. Example: a word of 0xFFF1 expects -15, as
        // the signed read-back decodes it.
        return WriteOf(*facts, *tenths, static_cast<std::int16_t>(*tenths));
    }
    case FieldKind::Type: {
        const QString letter = value.trimmed();
        const auto code =
            letter.size() == 1 ? ThermocoupleType::CodeOfLetter(letter[0]) : std::nullopt;
        if (!code)
            return Refused(refusal, kNothingChosenText);
        setting.request = ModbusRequest::WriteOne(facts->reg, static_cast<std::uint16_t>(*code));
        setting.expected = *code;
        return setting;
    }
    case FieldKind::Station: {
        const auto address = EncodeStation(value);
        if (!address)
            return Refused(refusal, kInvalidNumberText);
        setting.request = ModbusRequest::WriteOne(facts->reg, *address);
        setting.expected = *address;
        return setting;
    }
    case FieldKind::Baud: {
        bool number = false;
        const int rate = value.trimmed().toInt(&number);
        const auto code = number ? ModuleBaud::CodeOfRate(rate) : std::nullopt;
        if (!code)
            return Refused(refusal, kNothingChosenText);
        // The window's rate list never sends 43000: it falls back to 9600.
        if (GuardBaudPosition(*code) != *code)
            return Refused(refusal, kNo43000Text);
        setting.request = ModbusRequest::WriteOne(facts->reg, static_cast<std::uint16_t>(*code));
        setting.expected = *code;
        setting.rate = rate;
        return setting;
    }
    case FieldKind::Temperature:
        // Temperatures have no write and fall through to nullopt with no refusal text.
        break;
    }
    return std::nullopt;
}

Setting OffsetSetting(int channel, std::int16_t tenths) {
    // Any channel other than 2 writes channel 1's offset.
    return WriteOf(FactsOf(channel == 2 ? Field::Ch2Offset : Field::Ch1Offset),
                   static_cast<std::uint16_t>(tenths), tenths);
}
