// The list of records as a spreadsheet program opens it: text from the
// technician stays text, whatever it holds.
#include "RecordCsv.h"
#include "TestFiles.h"

#include <QTemporaryDir>
#include <QtTest>

class TestRecordCsv : public QObject {
    Q_OBJECT
private slots:
    void theListAsASpreadsheetReadsIt() {
        const QDateTime time =
            QDateTime::fromString(QStringLiteral("2026-12-14T10:30:05"), Qt::ISODate);
        const auto uid = [](const char* text) { return QUuid::fromString(QLatin1String(text)); };
        // Three records cover a plain row, a tag with a comma, a note with quotes and a line
        // break, and values that begin with = and -.
        const std::vector<RecordSummary> records{
            {12, uid("3f2a9c1e-4b7d-4c11-8e0f-0123456789ab"), time, QStringLiteral("TT-101"),
             QStringLiteral("COM1"), 9600, 3, true, QStringLiteral("首次调试"), false},
            {11, uid("0000a1b2-0000-4000-8000-000000000000"), time.addSecs(-60),
             QStringLiteral("a,b"), QStringLiteral("/dev/ttyUSB0"), 19200, 1, false,
             QStringLiteral("说 \"好\"\r\n第二行"), true},
            {10, uid("9e9e9e9e-eeee-4000-8000-000000000000"), time.addSecs(-120),
             QStringLiteral("=HYPERLINK(\"x\")"), QStringLiteral("COM2"), 9600, 1, true,
             QStringLiteral("-1+2"), false},
        };
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("记录.csv"));
        // Save returns an empty string on success and a reason otherwise.
        QCOMPARE(RecordCsv::Save(records, path), QString());
        // Expected: a UTF-8 byte-order mark and CRLF rows, with the uid cut to its first two
        // groups. Fields holding commas, quotes or breaks are quoted, with inner quotes doubled. A
        // leading = or - gets an apostrophe. The first flag shows as 合格 or 不合格 and the last as 是
        // or empty.
        QCOMPARE(ReadFile(path),
                 QByteArray("\xEF\xBB\xBF") +
                     QStringLiteral(
                         "标识,时间,位号,串口,波特率,站地址,结果,备注,待发送\r\n"
                         "3f2a9c1e-4b7d,2026-12-14T10:30:05,TT-101,COM1,9600,3,合格,首次调试,\r\n"
                         "0000a1b2-0000,2026-12-14T10:29:05,\"a,b\",/dev/ttyUSB0,19200,1,不合格,"
                         "\"说 \"\"好\"\"\r\n第二行\",是\r\n"
                         "9e9e9e9e-eeee,2026-12-14T10:28:05,\"'=HYPERLINK(\"\"x\"\")\",COM2,9600,1,"
                         "合格,'-1+2,\r\n")
                         .toUtf8());
    }

    void aSaveThatFailsSaysWhyAndLeavesNothing() {
        QTemporaryDir dir;
        const QString path = UnwritablePath(dir, QStringLiteral("记录.csv"));
        // Even an empty list must fail on this path and leave no file behind.
        QVERIFY(!RecordCsv::Save({}, path).isEmpty());
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_GUILESS_MAIN(TestRecordCsv)
#include "tst_RecordCsv.moc"
