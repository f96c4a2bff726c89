/*
 * Runs `watch`: it reads both channel temperatures and the module temperature every interval until
 * a stop comes. Each round is printed as a JSON object, a trend CSV row or a labelled line. Rounds
 * are scheduled on a steady elapsed clock, so they stay on a fixed grid unless an answer runs
 * late.
 */
#include "CtlSession.h"

#include "ExitCode.h"
#include "StopSignals.h"
#include "TrendCsv.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonObject>

int CtlSession::Watch() {
    StopSignals::Install();
    if (const int exit = OpenLine(options_.baud))
        return exit;
    // With --json the CSV header is skipped, and the branches below also put JSON before CSV.
    if (options_.csv && !out_.Json())
        out_.Line(TrendCsv::Header());
    const Field fields[] = {Field::Ch1Temperature, Field::Ch2Temperature, Field::ModuleTemperature};
    QElapsedTimer clock;
    clock.start();
    for (qint64 due = 0; !StopSignals::Pending(); due += options_.intervalMs) {
        // The first round is due at 0 and reads at once. A negative remaining wait means no wait.
        if (StopSignals::Wait(static_cast<int>(due - clock.elapsed()), false) ==
            StopSignals::Wake::Stop)
            break;
        const QDateTime time = QDateTime::currentDateTime();
        // A reading the module did not give stays empty; the watch goes on.
        std::vector<FieldUpdate> values;
        for (const RequestCode code : {RequestCode::ReadBothTemps, RequestCode::ReadModuleTemp}) {
            int exit = 0;
            const auto read = ReadRequestValues(code, exit);
            // Only a port error ends the watch; any other failed read leaves that round's fields
            // missing.
            if (exit == ExitCode::kPortError)
                return exit;
            if (read)
                values.insert(values.end(), read->begin(), read->end());
        }
        if (out_.Json()) {
            QJsonObject object{{QStringLiteral("time"), time.toString(Qt::ISODateWithMs)}};
            for (const Field field : fields) {
                const auto value =
                    std::find_if(values.begin(), values.end(),
                                 [&](const FieldUpdate& v) { return v.field == field; });
                // A field with no reading gets JSON null, so every object carries all three keys.
                object.insert(FieldKey(field),
                              value == values.end() ? QJsonValue() : JsonOf(*value));
            }
            out_.Object(object);
        } else if (options_.csv) {
            // The window's trend export writes the same row from the same values.
            TrendCsv::RowCells cells;
            // Cell i takes the reading of fields[i] as a signed 16-bit integer. A cell with no
            // reading keeps its default.
            for (std::size_t i = 0; i < cells.size(); ++i)
                for (const FieldUpdate& value : values)
                    if (value.field == fields[i])
                        cells[i] = static_cast<std::int16_t>(value.value);
            out_.Line(TrendCsv::Row(time.toMSecsSinceEpoch(), cells));
        } else {
            QStringList parts{time.toString(Qt::ISODateWithMs)};
            for (const Field field : fields) {
                const auto value =
                    std::find_if(values.begin(), values.end(),
                                 [&](const FieldUpdate& v) { return v.field == field; });
                parts << QStringLiteral("%1 %2").arg(
                    FieldLabel(field),
                    value == values.end() ? QStringLiteral("无应答") : WithUnit(*value));
            }
            out_.Line(parts.join(QStringLiteral("  ")));
        }
        // A slow answer pushes the next reading back rather than bunching them.
        due = std::max(due, clock.elapsed() - options_.intervalMs);
    }
    return ExitCode::kSuccess;
}
