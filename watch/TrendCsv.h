#pragma once

#include "TrendModel.h"

#include <QByteArray>
#include <QString>
#include <array>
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

// Writes BOM, header and every reading of the model; readings of different
// series at the same moment share a row. False when the device refused a
// write.
bool Write(const TrendModel& model, QIODevice& out);

// Writes the file through a temporary one that only replaces `path` once
// all of it is written, so a failed save leaves nothing half-written under
// that name. Returns an empty text, or why it failed.
QString Save(const TrendModel& model, const QString& path);

} // namespace TrendCsv
