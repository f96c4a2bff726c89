/*
 * Runs the ctl check commands against the module: a type check that sets each channel's reading
 * beside the readings other thermocouple types would give, and wiring checks for a short or for
 * polarity on one channel. Check validates the arguments and dispatches. CheckTypes reads the
 * temperatures, type codes and module temperature, then prints one JSON object or a block of text
 * per channel. CheckWiring reads the channel's type, builds a WiringCheck and drives it through
 * RunWiringCheck with pacing, reading and display callbacks. Each check opens the line before it
 * asks the module anything and returns an ExitCode.
 */
#include "CtlSession.h"

#include "ChannelReading.h"
#include "ExitCode.h"
#include "Its90.h"
#include "PolarityCheck.h"
#include "ShortCheck.h"
#include "StopSignals.h"
#include "TypeFinder.h"
#include "WiringRun.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

namespace {

// Finds a field's raw value in a set of reads, taking the first match. It returns nullopt when the
// field was not read, and its argument order is the reverse of ProfileCompare's ValueOf.
std::optional<int> ValueOf(const std::vector<FieldUpdate>& values, Field field) {
    for (const FieldUpdate& v : values)
        if (v.field == field)
            return v.value;
    return std::nullopt;
}

// Rounds to one decimal: 25.349 gives 253.49, rounded to 253, which is 25.3. A missing reading
// becomes JSON null.
QJsonValue JsonCelsius(std::optional<double> celsius) {
    // Tenths, as the module reads; the voltage keeps its microvolts.
    return celsius ? QJsonValue(std::round(*celsius * 10) / 10) : QJsonValue();
}

// Always three decimals, so 1.5 gives "1.500".
QString MillivoltText(double mv) {
    return QString::number(mv, 'f', 3);
}

// One line per other type: the letter, the temperature that type would show and its range. When a
// reference was given, the deviation from it follows, and a "matches" note is added when row.fits.
QString RowText(const Thermo::AsIfReading& row) {
    const QString letter = Thermo::LetterOf(row.type);
    if (!row.celsius)
        return QStringLiteral("  %1型: 无对应读数").arg(letter);
    QString text = QStringLiteral("  %1型: %2 ℃  %3")
                       .arg(letter, Thermo::CelsiusText(*row.celsius),
                            row.verdict == Thermo::RangeVerdict::Ok
                                ? QStringLiteral("在工作范围内")
                                : Thermo::RangeText(row.type, row.verdict));
    if (row.offReference)
        text += QStringLiteral("  与参考相差 %1℃%2")
                    .arg(Thermo::CelsiusText(*row.offReference),
                         row.fits ? QStringLiteral(", 相符") : QString());
    return text;
}

} // namespace

// args[0] is read without a size check, so callers must pass at least one argument.
int CtlSession::Check(const QStringList& args) {
    const QString& what = args[0];
    const bool wiring = what == QLatin1String("short") || what == QLatin1String("polarity");
    if (what != QLatin1String("types") && !wiring) {
        out_.Message(QStringLiteral("未知的检查项目: %1 (可选: types, short, polarity)").arg(what));
        return ExitCode::kUsage;
    }
    if (!wiring) {
        if (args.size() != 1) {
            out_.Message(QStringLiteral("check types 不带通道参数 (用 --channel N)"));
            return ExitCode::kUsage;
        }
        return CheckTypes();
    }
    // toInt gives 0 for a missing or non-numeric channel, and the 1-or-2 test then refuses it.
    const int channel = args.value(1).toInt();
    if (args.size() != 2 || (channel != 1 && channel != 2)) {
        out_.Message(QStringLiteral("check %1 需要通道: 1 或 2").arg(what));
        return ExitCode::kUsage;
    }
    // These options only make sense for check types, so they are refused here instead of being
    // silently ignored.
    if (options_.reference || options_.channel) {
        out_.Message(QStringLiteral("--reference 和 --channel 只用于 check types"));
        return ExitCode::kUsage;
    }
    return CheckWiring(what == QLatin1String("short"), channel);
}

int CtlSession::CheckTypes() {
    // A reference no thermocouple of the eight can be at is a typing error,
    // refused before the module is asked (1e9 would give deviations of a
    // hundred million degrees; -300 is below absolute zero).
    if (options_.reference) {
        constexpr double kAbsoluteZero = -273.15;
        const Thermo::Span range = Thermo::AnyTypeReferenceRange();
        const double reference = *options_.reference;
        // The absolute-zero test comes first in the message choice, so that case gets its own
        // wording and any other value outside the combined range gets the out-of-range wording.
        if (reference < kAbsoluteZero || !range.Contains(reference)) {
            out_.Message(
                QStringLiteral("参考温度 %1 ℃ %2: 应在 %3 ~ %4 ℃ 之间 (热电偶分度表的范围)")
                    .arg(QString::number(reference, 'g', 12),
                         reference < kAbsoluteZero ? QStringLiteral("低于绝对零度 (-273.15 ℃)")
                                                   : QStringLiteral("超出各型热电偶的范围"),
                         Thermo::CelsiusText(range.low), Thermo::CelsiusText(range.high)));
            return ExitCode::kUsage;
        }
    }
    // The line is opened only after the reference has passed.
    if (const int exit = OpenLine(options_.baud))
        return exit;
    std::vector<FieldUpdate> values;
    // The three reads are made in turn. The first one that fails returns its exit code at once,
    // before any channel is printed.
    for (const RequestCode code :
         {RequestCode::ReadBothTemps, RequestCode::ReadBothTypes, RequestCode::ReadModuleTemp}) {
        int exit = 0;
        const auto read = ReadRequestValues(code, exit);
        if (!read)
            return exit;
        values.insert(values.end(), read->begin(), read->end());
    }
    // Dereferenced unchecked, which relies on ReadModuleTemp returning this field. The module
    // reports tenths, so 253 gives 25.3 ℃.
    const double module = *ValueOf(values, Field::ModuleTemperature) / 10.0;
    // Stays at success unless some channel checked against a reference has no fitting row for its
    // set type. One such channel fails the whole command, but every channel is still printed.
    int exit = ExitCode::kSuccess;
    // A --channel of 0 means both channels.
    for (const Thermo::ChannelFields& channel : Thermo::Channels()) {
        if (options_.channel != 0 && options_.channel != channel.channel)
            continue;
        const auto set = Thermo::TypeOfCode(*ValueOf(values, channel.type));
        const auto reading = Thermo::CelsiusOfWire(*ValueOf(values, channel.temperature));
        // There is no check when the type code is unknown or CelsiusOfWire yields no reading, and
        // CheckTypes itself may also return none.
        const auto check = set && reading
                               ? Thermo::CheckTypes(*set, *reading, module, options_.reference)
                               : std::nullopt;
        // With a reference, a set type that does not fit is a check that failed.
        if (check && check->reference &&
            !std::any_of(check->rows.begin(), check->rows.end(),
                         [&](const Thermo::AsIfReading& r) { return r.type == *set && r.fits; }))
            exit = ExitCode::kRefusedOrMismatch;
        // The reason is chosen in the same order as the checks above: an unknown code, then no
        // reading, otherwise a reading or module temperature outside the set type's table.
        const QString why =
            !set ? QStringLiteral("模块的类型代码未知")
            : !reading
                ? QStringLiteral("传感器断线")
                : QStringLiteral("读数或模块温度超出%1型分度范围").arg(Thermo::LetterOf(*set));
        if (out_.Json()) {
            QJsonObject asIf;
            QJsonObject asIfRange;
            if (check)
                for (const Thermo::AsIfReading& row : check->rows) {
                    // The set type's own row is left out, because its reading is already in the
                    // "reading" field.
                    if (row.type == *set)
                        continue;
                    asIf.insert(Thermo::LetterOf(row.type), JsonCelsius(row.celsius));
                    asIfRange.insert(Thermo::LetterOf(row.type), Thermo::RangeKey(row.verdict));
                }
            // The object is written even without a check, with null in place of each missing part.
            out_.Object(QJsonObject{
                {QStringLiteral("channel"), channel.channel},
                {QStringLiteral("type"), set ? Thermo::LetterOf(*set) : QJsonValue()},
                {QStringLiteral("reading"), JsonCelsius(reading)},
                {QStringLiteral("module_temp"), module},
                {QStringLiteral("voltage_mv"),
                 check ? QJsonValue(std::round(check->voltage * 1000) / 1000) : QJsonValue()},
                {QStringLiteral("as_if"), asIf},
                {QStringLiteral("as_if_range"), asIfRange},
                {QStringLiteral("suggested"),
                 check && check->suggested ? Thermo::LetterOf(*check->suggested) : QJsonValue()},
            });
            continue;
        }
        // The text path prints only the reason, since there are no rows to show.
        if (!check) {
            out_.Line(QStringLiteral("通道%1: 无法核对类型: %2").arg(channel.channel).arg(why));
            continue;
        }
        out_.Line(QStringLiteral("通道%1: 设定%2型, 读数 %3 ℃, 模块温度 %4 ℃, 端子电压 %5 mV")
                      .arg(channel.channel)
                      .arg(Thermo::LetterOf(*set), Thermo::CelsiusText(*reading),
                           Thermo::CelsiusText(module), MillivoltText(check->voltage)));
        for (const Thermo::AsIfReading& row : check->rows)
            if (row.type != *set)
                out_.Line(RowText(row));
        // Only a non-empty suggestion is printed.
        if (const QString suggestion = Thermo::SuggestionText(*check); !suggestion.isEmpty())
            out_.Line(QStringLiteral("  ") + suggestion);
    }
    return exit;
}

int CtlSession::CheckWiring(bool shortCheck, int channel) {
    if (const int exit = OpenLine(options_.baud))
        return exit;
    // Channel 1 takes the first entry of Channels() and any other number takes the second. Check
    // passes only 1 or 2.
    const Thermo::ChannelFields& fields = Thermo::Channels()[channel == 1 ? 0 : 1];
    int exit = 0;
    const auto types = ReadRequestValues(RequestCode::ReadBothTypes, exit);
    if (!types)
        return exit;
    // A missing type field is passed on as -1 instead of being dereferenced, so it goes through
    // TypeOfCode like any other code.
    const auto set = Thermo::TypeOfCode(ValueOf(*types, fields.type).value_or(-1));
    if (!set) {
        out_.Message(QStringLiteral("通道%1的类型代码未知, 无法检查").arg(channel));
        return ExitCode::kRefusedOrMismatch;
    }
    // The short check needs the set type, and the polarity check does not.
    std::unique_ptr<Thermo::WiringCheck> check;
    if (shortCheck)
        check = std::make_unique<Thermo::ShortCheck>(*set);
    else
        check = std::make_unique<Thermo::PolarityCheck>();
    const QString title = check->Title() + QStringLiteral(" (通道%1): ").arg(channel);
    // In JSON mode the instruction goes out as a message, which keeps it apart from the JSON
    // objects.
    if (out_.Json())
        out_.Message(title + check->Instruction());
    else
        out_.Line(title + check->Instruction());

    // Installed before the run starts, so Ctrl+C during any pause or read is seen by the pacing
    // wait.
    StopSignals::Install();
    QElapsedTimer clock;
    clock.start();
    // The first callback gives the milliseconds since the check began. The second waits ms and
    // returns true once the full wait has passed, or false when a stop or the end of input
    // arrives.
    const WiringPace pace{
        [&clock] { return clock.elapsed(); },
        [](int ms) {
            // Enter does not stop a check; Ctrl+C and the end of input do.
            const QDeadlineTimer deadline(ms);
            for (;;) {
                // remainingTime shrinks with each pass, so waking early never lengthens the total
                // pause.
                switch (StopSignals::Wait(static_cast<int>(deadline.remainingTime()), true)) {
                case StopSignals::Wake::Stop:
                case StopSignals::Wake::EndOfInput:
                    return false;
                case StopSignals::Wake::Line:
                    // Enter keeps waiting for the rest of the same deadline, so it neither
                    // shortens nor ends a pause.
                    continue;
                case StopSignals::Wake::Timeout:
                    // A timeout that wakes before the deadline falls out of the switch and waits
                    // again for the time still left.
                    if (deadline.hasExpired())
                        return true;
                }
            }
        }};
    const RequestCode channelRead = channel == 1 ? RequestCode::ReadCh1 : RequestCode::ReadCh2;
    const WiringRead read = [&](std::int64_t ms,
                                int& failed) -> std::optional<Thermo::CheckSample> {
        std::vector<FieldUpdate> values;
        for (const RequestCode code : {channelRead, RequestCode::ReadModuleTemp}) {
            int readExit = 0;
            const auto got = ReadRequestValues(code, readExit);
            // Only a port error is passed back through failed. Other failed reads leave it
            // unchanged.
            if (readExit == ExitCode::kPortError)
                failed = readExit;
            if (!got)
                return std::nullopt; // told; the check goes on
            values.insert(values.end(), got->begin(), got->end());
        }
        // Both fields are dereferenced, which relies on the two reads returning them. The reading
        // itself may be nullopt and is then shown as kErrorText.
        return Thermo::CheckSample{ms, Thermo::CelsiusOfWire(*ValueOf(values, fields.temperature)),
                                   *ValueOf(values, Field::ModuleTemperature) / 10.0};
    };
    // In text mode the time is shown in seconds with one decimal, so 1500 ms shows as "1.5".
    const auto show = [&](const Thermo::CheckSample& sample) {
        if (out_.Json()) {
            out_.Object({{QStringLiteral("ms"), static_cast<double>(sample.ms)},
                         {QStringLiteral("reading"), JsonCelsius(sample.reading)},
                         {QStringLiteral("module_temp"), sample.moduleTemperature}});
            return;
        }
        out_.Line(QStringLiteral("%1 s  %2 %3  %4 %5 ℃")
                      .arg(QString::number(static_cast<double>(sample.ms) / 1000, 'f', 1),
                           FieldLabel(fields.temperature),
                           sample.reading
                               ? Thermo::CelsiusText(*sample.reading) + QStringLiteral(" ℃")
                               : kErrorText,
                           FieldLabel(Field::ModuleTemperature),
                           Thermo::CelsiusText(sample.moduleTemperature)));
    };
    // A failed line returns the run's exit code without printing a result.
    const WiringRunResult run = RunWiringCheck(*check, pace, read, show);
    if (run.end == WiringEnd::LineFailed)
        return run.exit;
    const bool ended = run.end == WiringEnd::Ended;
    // A run stopped before it ended reports that it was aborted rather than the check's own
    // result.
    const QString result = ended ? check->ResultText() : QStringLiteral("已中止, 没有结果");
    if (out_.Json())
        out_.Object({{QStringLiteral("check"),
                      shortCheck ? QStringLiteral("short") : QStringLiteral("polarity")},
                     {QStringLiteral("channel"), channel},
                     {QStringLiteral("passed"), ended && check->Passed()},
                     {QStringLiteral("result"), result}});
    else
        out_.Line(check->Title() + QStringLiteral(": ") + result);
    // Only a run that ended and passed gives success. An aborted run gives kRefusedOrMismatch, not
    // kStopped.
    return ended && check->Passed() ? ExitCode::kSuccess : ExitCode::kRefusedOrMismatch;
}
