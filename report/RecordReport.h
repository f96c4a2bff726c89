#pragma once

#include "CommissioningRecord.h"

#include <QString>
#include <functional>

class QPagedPaintDevice;
class QPainter;
class QRectF;

// How the report names a value and shows it: the caller's table of fields,
// by the keys the record keeps ("ch1" -> "通道1温度", 253 -> "25.3 ℃").
struct ReportFields {
    std::function<QString(const QString& key)> label;
    std::function<QString(const RecordValue& value)> text;
};

// The hand-over report of one record, on one page, in Chinese: the record's
// facts, as found / written / as left with whether each write held, the
// readings at hand-over with their trend, the offset calibrations against
// their tolerance, the range warnings and wiring checks, the probe
// registers as raw words, and lines to sign.
namespace RecordReport {

// Paints the report into `page` (device coordinates) of the painter's device.
void Paint(QPainter& painter, const QRectF& page, const CommissioningRecord& record,
           const ReportFields& fields);
// Paints it as one page of a printer or a PDF writer set up by the caller.
// False when the device could not be painted on.
bool Print(QPagedPaintDevice& device, const CommissioningRecord& record,
           const ReportFields& fields);
// Writes it as an A4 PDF through a temporary file that replaces `path` only
// once complete. Returns "" or why it failed.
QString WritePdf(const CommissioningRecord& record, const ReportFields& fields,
                 const QString& path);

} // namespace RecordReport
