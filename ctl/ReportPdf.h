#pragma once

#include "CommissioningRecord.h"

#include <QString>

// `qx57ctl report`: the record's one-page report as the window prints it,
// written as a PDF file; "" or why it failed. Needs a QGuiApplication.
QString WriteReportPdf(const CommissioningRecord& record, const QString& path);
