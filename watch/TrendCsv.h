#pragma once

#include "TrendModel.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <functional>
#include <optional>

class QIODevice;

// The trend as CSV, for spreadsheet programs: UTF-8 with a byte order mark
// (so that those on Chinese systems open it as UTF-8), CR LF line ends,
// one row per moment a reading came, local time to the millisecond.
//   时间,通道1(℃),通道2(℃),模块温度(℃)
//   2026-12-13T23:05:01.250,25.3,错误,
namespace TrendCsv {

// EF BB BF.
QByteArray Bom();
// The header line, without its line end.
QString Header();

// The cells of one row, in the order of TrendSeries: tenths of a degree,
// kSensorBreak for an open sensor, nothing for no reading at that moment.
using RowCells = std::array<std::optional<std::int16_t>, kTrendSeriesCount>;

// "25.3", "错误" or "" for one cell.
QString Cell(std::optional<std::int16_t> tenths);
// A whole row without its line end: local time in ISO 8601 with
// milliseconds, then the cells.
QString Row(qint64 timeMs, const RowCells& cells);
// Local time in ISO 8601 with milliseconds, "2026-12-13T23:05:01.250".
QString LocalTimeText(qint64 timeMs);

// How far a write has come: readings written of all there are. Returns
// false to stop it.
using Progress = std::function<bool(qint64 written, qint64 total)>;

enum class End {
    Done,
    Failed,    // the device or the file refused
    Cancelled, // progress said stop
};

// Writes BOM, header and every reading; readings of different series at the
// same moment share a row. Progress is told after each piece that went out.
End Write(const TrendReadings& readings, QIODevice& out, const Progress& progress = {});

struct SaveResult {
    End end = End::Done;
    QString why; // when it failed
};

// Writes the file through a temporary one that only replaces `path` once
// all of it is written, so a failed or cancelled save leaves nothing under
// that name (and an older file there as it was), and no temporary.
SaveResult Save(const TrendReadings& readings, const QString& path, const Progress& progress = {});

} // namespace TrendCsv
