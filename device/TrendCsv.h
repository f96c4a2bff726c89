#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// The columns of a temperature record as CSV: the window's trend export
// and `qx57ctl watch --csv` write the same file.
namespace TrendCsv {

// "时间,通道1(℃),通道2(℃),模块温度(℃)"
QString Header();

// One reading: local time in ISO 8601 with milliseconds, then each value as
// the fields show it ("25.8", "错误" for an open sensor); an empty cell for
// no reading.
QString Row(const QDateTime& time, const std::optional<QString>& ch1,
            const std::optional<QString>& ch2, const std::optional<QString>& module);

} // namespace TrendCsv
