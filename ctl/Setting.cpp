/*
 * Builds one Setting from a `set` WHAT and its text. MakeSetting dispatches by name to a builder
 * for each kind. A builder encodes the value, or fills `refusal` with the window's text and
 * returns nullopt. A Setting carries the field and read request that check it back, the write
 * command, and the text the read-back should show.
 */
#include "Setting.h"

#include "BaudRates.h"
#include "Encodings.h"
#include "ThermocoupleTypes.h"

namespace {

std::optional<Setting> Offset(int channel, const QString& value, QString& refusal) {
    // The encoded offset is in tenths. The expected text casts it to std::int16_t, so it is shown
    // signed.
    const auto tenths = EncodeOffset(value);
    if (!tenths) {
        refusal = kInvalidNumberText;
        return std::nullopt;
    }
    return Setting{QStringLiteral("ch%1-offset").arg(channel),
                   channel == 1 ? Field::Ch1Offset : Field::Ch2Offset,
                   channel == 1 ? RequestCode::ReadOffsetCh1 : RequestCode::ReadOffsetCh2,
                   WriteOffsetCommand(channel, *tenths),
                   DecimalText(static_cast<std::int16_t>(*tenths))};
}

std::optional<Setting> Type(int channel, const QString& value, QString& refusal) {
    const QString letter = value.trimmed();
    // Only a single character left after trimming is looked up, so "" or "KJ" gets the refusal.
    // The expected text is the letter mapped back from the code, so its case follows LetterOfCode
    // rather than the input.
    const auto code = letter.size() == 1 ? ThermocoupleType::CodeOfLetter(letter[0]) : std::nullopt;
    if (!code) {
        refusal = kNothingChosenText;
        return std::nullopt;
    }
    return Setting{QStringLiteral("ch%1-type").arg(channel),
                   channel == 1 ? Field::Ch1Type : Field::Ch2Type,
                   channel == 1 ? RequestCode::ReadTypeCh1 : RequestCode::ReadTypeCh2,
                   WriteTypeCommand(channel, *code), *ThermocoupleType::LetterOfCode(*code)};
}

std::optional<Setting> Station(const QString& value, QString& refusal) {
    const auto address = EncodeStation(value);
    if (!address) {
        refusal = kInvalidNumberText;
        return std::nullopt;
    }
    return Setting{QStringLiteral("station"), Field::StationAddress, RequestCode::ReadStation,
                   WriteStationCommand(*address), QString::number(*address)};
}

std::optional<Setting> Baud(const QString& value, QString& refusal) {
    bool number = false;
    const int rate = value.trimmed().toInt(&number);
    // Text that is not an integer, or a rate CodeOfRate does not know, gets the "nothing chosen"
    // refusal, as an empty choice would.
    const auto code = number ? ModuleBaud::CodeOfRate(rate) : std::nullopt;
    if (!code) {
        refusal = kNothingChosenText;
        return std::nullopt;
    }
    // The window's rate list never sends 43000: it falls back to 9600.
    if (GuardBaudPosition(*code) != *code) {
        refusal = kNo43000Text;
        return std::nullopt;
    }
    Setting setting{QStringLiteral("baud"), Field::ModuleBaud, RequestCode::ReadBaud,
                    WriteBaudCommand(*code), QString::number(rate)};
    // Only the baud setting fills `rate`; every other setting leaves it 0.
    setting.rate = rate;
    return setting;
}

} // namespace

const QStringList& SettingNames() {
    static const QStringList names{QStringLiteral("ch1-type"),   QStringLiteral("ch2-type"),
                                   QStringLiteral("ch1-offset"), QStringLiteral("ch2-offset"),
                                   QStringLiteral("station"),    QStringLiteral("baud")};
    return names;
}

std::optional<Setting> MakeSetting(const QString& what, const QString& value, QString& refusal) {
    refusal.clear();
    if (what == QLatin1String("ch1-offset") || what == QLatin1String("ch2-offset"))
        return Offset(what.at(2).digitValue(), value, refusal);
    if (what == QLatin1String("ch1-type") || what == QLatin1String("ch2-type"))
        return Type(what.at(2).digitValue(), value, refusal);
    if (what == QLatin1String("station"))
        return Station(value, refusal);
    if (what == QLatin1String("baud"))
        return Baud(value, refusal);
    // An unknown WHAT returns nullopt with `refusal` still cleared, which tells it apart from a
    // bad value.
    return std::nullopt;
}
