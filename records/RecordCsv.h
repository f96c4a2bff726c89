#pragma once

#include "RecordList.h"

#include <QString>
#include <vector>

class QIODevice;

// The list of records as CSV, like the tool's other CSV files: UTF-8 with
// a byte order mark, CR LF line ends, local time.
//   标识,时间,位号,串口,波特率,站地址,结果,备注,待发送
namespace RecordCsv {

QString Header();
// One row without its line end. Text cells are quoted where they hold a
// comma, a quote or a line break; one that a spreadsheet would take for a
// formula (= + - @ first) starts with ' so it stays text.
QString Row(const RecordSummary& record);

bool Write(const std::vector<RecordSummary>& records, QIODevice& out);
// Through a temporary file that replaces `path` only once complete.
// Returns "" or why it failed.
QString Save(const std::vector<RecordSummary>& records, const QString& path);

} // namespace RecordCsv
