/*
 * Builds the list of records as CSV text and saves it through SaveWhole. Only the three free-text
 * fields are escaped.
 */
#include "RecordCsv.h"

#include "CommissioningRecord.h" // OutcomeText
#include "SaveWhole.h"

#include <QIODevice>
#include <QStringList>

namespace {

QString TextCell(QString text) {
    // A leading tab or CR also gets the apostrophe: "-5" becomes "'-5" and "=SUM(A1)" becomes
    // "'=SUM(A1)".
    if (!text.isEmpty() && QStringLiteral("=+-@\t\r").contains(text.front()))
        text.prepend(u'\'');
    if (text.contains(u',') || text.contains(u'"') || text.contains(u'\n') ||
        text.contains(u'\r')) {
        // Quotes are doubled inside the quoted cell: a,"b" becomes "a,""b""".
        text.replace(u'"', QLatin1String("\"\""));
        return u'"' + text + u'"';
    }
    return text;
}

} // namespace

namespace RecordCsv {

QString Header() {
    return QStringLiteral("标识,时间,位号,串口,波特率,站地址,结果,备注,待发送");
}

QString Row(const RecordSummary& record) {
    // Only tag, port and note pass through TextCell; the identity, time, numbers and outcome are
    // written as they come.
    return QStringList{
        ShortIdentity(record.uid),
        record.time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")),
        TextCell(record.tag),
        TextCell(record.port),
        QString::number(record.baud),
        QString::number(record.station),
        OutcomeText(record.passed),
        TextCell(record.note),
        record.waiting ? QStringLiteral("是") : QString(),
    }
        .join(u',');
}

bool Write(const std::vector<RecordSummary>& records, QIODevice& out) {
    QByteArray bytes = QByteArrayLiteral("\xEF\xBB\xBF") + Header().toUtf8() + "\r\n";
    for (const RecordSummary& record : records)
        bytes += Row(record).toUtf8() + "\r\n";
    // The whole file is built in memory and written in one call; a short or failed write returns
    // false.
    return out.write(bytes) == bytes.size();
}

QString Save(const std::vector<RecordSummary>& records, const QString& path) {
    return SaveWhole(path, [&](QIODevice& out) { return Write(records, out); });
}

} // namespace RecordCsv
