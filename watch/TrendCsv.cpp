/*
 * Writes trend readings as CSV. Write merges the series by time: each row is the earliest moment
 * among the series' next readings, with a cell for every series that has a reading at that moment.
 * Rows are collected into pieces of about 64 KiB, and progress is told after each piece reaches
 * the device. Save puts Write behind a QSaveFile, so the file at the path is replaced only when
 * commit() succeeds. LocalTimes formats the time in each row and reuses the text of the current
 * minute.
 */
#include "TrendCsv.h"

#include "Encodings.h"
#include "FileProblem.h"
#include "ReplyDecoder.h" // kErrorText

#include <QDateTime>
#include <QSaveFile>
#include <limits>

namespace {

// Rows go out in pieces of about this size.
constexpr qsizetype kWriteChunk = 64 * 1024;

// Local time for a run of rows in order: the date, hours and minutes of a
// minute are worked out once, as local offsets are whole minutes.
class LocalTimes {
public:
    // E.g. timeMs 1250 lies in minute 0; the remaining 1250 ms give "01.250", which follows the
    // prefix "…HH:mm:" of that minute.
    QString Text(qint64 timeMs) {
        // Floor division, so a time before the epoch falls in the minute it lies in: -1 gives
        // minute -1 and 59999 ms within it, so "59.999".
        const qint64 minute = FloorDiv(timeMs, 60'000);
        // The prefix is worked out again only when the minute changes. Rows out of order still
        // come out right, only without the saving.
        if (minute != minute_) {
            minute_ = minute;
            prefix_ = QDateTime::fromMSecsSinceEpoch(minute * 60'000)
                          .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:"));
        }
        const qint64 withinMinute = timeMs - minute * 60'000;
        return prefix_ + QStringLiteral("%1.%2")
                             .arg(withinMinute / 1000, 2, 10, QLatin1Char('0'))
                             .arg(withinMinute % 1000, 3, 10, QLatin1Char('0'));
    }

private:
    static qint64 FloorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && (a < 0)); }

    // No real minute equals this value, so the first call always builds a prefix.
    qint64 minute_ = std::numeric_limits<qint64>::min();
    QString prefix_;
};

QString RowWith(LocalTimes& times, qint64 timeMs, const TrendCsv::RowCells& cells) {
    QString row = times.Text(timeMs);
    for (const auto& cell : cells)
        row += u',' + TrendCsv::Cell(cell);
    return row;
}

} // namespace

namespace TrendCsv {

QByteArray Bom() {
    return QByteArrayLiteral("\xEF\xBB\xBF");
}

QString Header() {
    return QStringLiteral("时间,通道1(℃),通道2(℃),模块温度(℃)");
}

QString Cell(std::optional<std::int16_t> tenths) {
    if (!tenths)
        return QString();
    if (*tenths == kSensorBreak)
        return kErrorText;
    return DecimalText(*tenths);
}

// Each call has a fresh LocalTimes, so nothing is reused between calls; Write keeps one for all
// its rows.
QString LocalTimeText(qint64 timeMs) {
    LocalTimes times;
    return times.Text(timeMs);
}

QString Row(qint64 timeMs, const RowCells& cells) {
    LocalTimes times;
    return RowWith(times, timeMs, cells);
}

End Write(const TrendReadings& readings, QIODevice& out, const Progress& progress) {
    QByteArray pending = Bom() + Header().toUtf8() + "\r\n";
    // For each series, the index of its next reading not yet written.
    std::array<qsizetype, kTrendSeriesCount> next{0, 0, 0};
    qint64 total = 0;
    // total counts readings, not rows, to match written, which goes up once for each cell filled.
    for (const ReadingSeries& series : readings)
        total += series.Size();
    qint64 written = 0;
    LocalTimes times;
    // A short write counts as failure. Progress is asked only after a piece went out, and with no
    // progress function the write is never cancelled.
    const auto flush = [&] {
        if (out.write(pending) != pending.size())
            return End::Failed;
        pending.clear();
        return progress && !progress(written, total) ? End::Cancelled : End::Done;
    };
    for (;;) {
        // The earliest moment among the series' next readings forms a row.
        std::optional<qint64> moment;
        for (std::size_t s = 0; s < readings.size(); ++s) {
            const ReadingSeries& series = readings[s];
            // The strict < keeps the first series that has the earliest time, but any series with
            // that time joins the row below.
            if (next[s] < series.Size() && (!moment || series.At(next[s]).timeMs < *moment))
                moment = series.At(next[s]).timeMs;
        }
        if (!moment)
            break;
        RowCells cells;
        // E.g. Ch1 at 1000 and 2000 and Module at 1000 give two rows: 1000 with Ch1 and Module,
        // then 2000 with Ch1 alone.
        for (std::size_t s = 0; s < readings.size(); ++s) {
            const ReadingSeries& series = readings[s];
            if (next[s] < series.Size() && series.At(next[s]).timeMs == *moment) {
                cells[s] = series.At(next[s]++).tenths;
                ++written;
            }
        }
        pending += RowWith(times, *moment, cells).toUtf8() + "\r\n";
        // The size is checked after each row, so a piece goes a little past kWriteChunk.
        if (pending.size() >= kWriteChunk)
            if (const End end = flush(); end != End::Done)
                return end;
    }
    // The last flush writes what is left and tells progress once more; with no readings the output
    // is only the BOM and the header.
    return flush();
}

SaveResult Save(const TrendReadings& readings, const QString& path, const Progress& progress) {
    QSaveFile file(path);
    // Never empty on failure, since empty means success.
    if (!file.open(QIODevice::WriteOnly))
        return {End::Failed, FileProblem::WhyNotWritten(path, file)};
    if (const End end = Write(readings, file, progress); end != End::Done) {
        // A cancelled save reports no reason; only a failed one asks FileProblem why.
        const QString why = end == End::Failed ? FileProblem::WhyNotWritten(path, file) : QString();
        file.cancelWriting();
        return {end, why};
    }
    // commit() puts the finished temporary in place of path, and this step can fail as well.
    if (!file.commit())
        return {End::Failed, FileProblem::WhyNotWritten(path, file)};
    return {};
}

} // namespace TrendCsv
