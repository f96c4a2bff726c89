#include "ReportPdf.h"

#include "RecordReport.h"
#include "RecordValues.h"
#include "SongTi.h"

QString WriteReportPdf(const CommissioningRecord& record, const QString& path) {
    // The report is drawn in "宋体", which stands for the installed CJK faces.
    InstallFontSubstitutions();
    return RecordReport::WritePdf(record, {RecordLabel, RecordText}, path);
}
