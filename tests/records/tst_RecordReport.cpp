// The one-page report as a PDF file, read back with poppler's pdftotext
// and pdfinfo (not Qt): it holds the record's facts and values, and stays
// one page whatever the technician typed.
#include "RecordReport.h"
#include "SampleRecord.h"
#include "TestFiles.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A few of the module's fields the way the window shows them.
ReportFields Fields() {
    const QMap<QString, QString> labels{
        {QStringLiteral("ch1"), QStringLiteral("通道1温度")},
        {QStringLiteral("ch2"), QStringLiteral("通道2温度")},
        {QStringLiteral("module_temp"), QStringLiteral("模块温度")},
        {QStringLiteral("ch1_offset"), QStringLiteral("通道1偏移")},
        {QStringLiteral("ch2_offset"), QStringLiteral("通道2偏移")},
        {QStringLiteral("ch1_type"), QStringLiteral("通道1类型")},
        {QStringLiteral("ch2_type"), QStringLiteral("通道2类型")},
        {QStringLiteral("station"), QStringLiteral("站地址")},
        {QStringLiteral("baud"), QStringLiteral("波特率")},
    };
    return {
        [labels](const QString& key) { return labels.value(key, key); },
        [](const RecordValue& value) {
            if (value.sensorOpen)
                return QStringLiteral("错误");
            if (value.key.endsWith(QLatin1String("_type")))
                return QString(QLatin1Char("KJRSTEBN"[value.value & 7]));
            if (value.key == QLatin1String("baud"))
                return value.value == 5 ? QStringLiteral("9600") : QString::number(value.value);
            if (value.key == QLatin1String("station"))
                return QString::number(value.value);
            return QString::number(value.value / 10.0, 'f', 1) + QStringLiteral(" ℃");
        },
    };
}

QString Tool(const char* name) {
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

QString Run(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    process.waitForFinished(60'000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// pdftotext's text with its runs of spaces folded, and NFKC as a search
// does: the CJK faces draw an ideograph and its radical (一 and ⼀ U+2F00)
// with one glyph, and Qt's PDF text layer names a glyph by the first
// character that maps to it, the radical. (Radicals of simplified forms,
// such as ⻚ for 页, have no such fold: texts here avoid them.)
QString TextOf(const QString& pdf) {
    return Run(Tool("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
        .normalized(QString::NormalizationForm_KC)
        .simplified();
}

int PagesOf(const QString& pdf) {
    const QString info = Run(Tool("pdfinfo"), {pdf});
    const qsizetype at = info.indexOf(QLatin1String("Pages:"));
    return at < 0 ? 0 : info.mid(at + 6).section(u'\n', 0, 0).trimmed().toInt();
}

} // namespace

// Under Wine a Windows program cannot wait for a Linux one (the process
// handle never signals: tests/windows/wine-limits/UnixProcessWait.c), and
// poppler has no Windows build here: the cases that read the PDF back need
// Linux.
#ifdef Q_OS_WIN
#define NEEDS_PDF_READER()                                                                         \
    QSKIP("pdftotext is a Linux program, which a program under Wine cannot wait for")
#else
#define NEEDS_PDF_READER()
#endif

class TestRecordReport : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    void initTestCase() {
#ifdef Q_OS_WIN
        return; // no PDF reader, see NEEDS_PDF_READER
#endif
        QVERIFY2(!Tool("pdftotext").isEmpty() && !Tool("pdfinfo").isEmpty(),
                 "pdftotext and pdfinfo missing: scripts/install-deps installs poppler-utils");
    }

    void theReportHoldsTheRecord() {
        NEEDS_PDF_READER();
        const CommissioningRecord record = SampleRecord(QStringLiteral("TT-101 一号炉"));
        const QString pdf = dir_.filePath(QStringLiteral("报告.pdf"));
        QCOMPARE(RecordReport::WritePdf(record, Fields(), pdf), QString());
        QCOMPARE(PagesOf(pdf), 1);
        const QString text = TextOf(pdf);
        for (const QString& expected : {
                 QStringLiteral("QX57 温度变送器调试记录"),
                 QStringLiteral("TT-101 一号炉"),
                 QStringLiteral("记录标识 ") + ShortIdentity(record.uid),
                 QStringLiteral("结果 合格"),
                 QStringLiteral("COM1, 9600 bps"),
                 QStringLiteral("更换热电偶后重新调试"),
                 // as found, written, as left, whether the write held
                 QStringLiteral("通道1类型 K J J 一致"),
                 QStringLiteral("通道1偏移 0.0 ℃ 0.5 ℃ 0.5 ℃ 一致"),
                 QStringLiteral("通道2偏移 -1.2 ℃ -1.2 ℃"),
                 QStringLiteral("通道2温度 错误 错误"),
                 // readings at hand-over with their trend
                 QStringLiteral("通道1温度 25.4 ℃ 稳定"),
                 QStringLiteral("通道2温度 错误 未稳定"),
                 QStringLiteral("模块温度 31.6 ℃ 不足 60 s"),
                 // the calibrations: written, a point checked, one refused and why
                 QStringLiteral("偏移校准"),
                 QStringLiteral("通道1 J型 100.0 ℃ 101.2 ℃ 0.5 → -0.7 100.1 ℃ +0.1 ℃ ±2.5 ℃ 合格"),
                 QStringLiteral("通道1 J型 核对 400.0 ℃ 402.1 ℃ -0.7 (未改) — +2.1 ℃ ±3.0 ℃ 合格"),
                 QStringLiteral("通道2 J型 100.0 ℃ 84.7 ℃ -1.2 (未改) — — ±2.5 ℃ 偏移超限"),
                 QStringLiteral("通道2 量程 警告 超出工作范围"),
                 QStringLiteral("短接检查 合格 差值 0.4 ℃"),
                 QStringLiteral("极性检查 不合格 极性接反"),
                 QStringLiteral("0000 0003 0000 0005 FFFF"),
                 QStringLiteral("调试人签字"),
                 record.uid.toString(QUuid::WithoutBraces),
             })
            QVERIFY2(text.contains(expected.normalized(QString::NormalizationForm_KC)),
                     qPrintable(expected + QStringLiteral("\n---\n") + text));
    }

    void aWriteThatDidNotHoldIsShown() {
        NEEDS_PDF_READER();
        CommissioningRecord record = SampleRecord(QStringLiteral("TT-102"));
        record.asLeft[5].value = 0; // channel 1's type read back K after J was written
        const QString pdf = dir_.filePath(QStringLiteral("不合格.pdf"));
        QCOMPARE(RecordReport::WritePdf(record, Fields(), pdf), QString());
        const QString text = TextOf(pdf);
        QVERIFY2(text.contains(QStringLiteral("结果 不合格")) &&
                     text.contains(QStringLiteral("通道1类型 K J K 不一致")
                                       .normalized(QString::NormalizationForm_KC)),
                 qPrintable(text));
    }

    void anythingTypedStaysOnOnePage() {
        NEEDS_PDF_READER();
        CommissioningRecord record = SampleRecord(QStringLiteral("TT-103"));
        record.note = QString(3000, u'备');
        record.tag = QString(300, u'位');
        for (int i = 0; i < 40; ++i)
            record.checks.push_back({QStringLiteral("检查%1").arg(i), true, QString(200, u'x')});
        const QString pdf = dir_.filePath(QStringLiteral("长.pdf"));
        QCOMPARE(RecordReport::WritePdf(record, Fields(), pdf), QString());
        QCOMPARE(PagesOf(pdf), 1);
        // The foot is still there, not pushed off or painted over, and the
        // checks that found no room are counted.
        const QString text = TextOf(pdf);
        QVERIFY2(text.contains(QStringLiteral("验收人签字")) &&
                     text.contains(QStringLiteral("项, 本")) &&
                     text.contains(QStringLiteral("0000 0003 0000 0005 FFFF")),
                 qPrintable(text));
    }

    // The report shows everything it was given: a note's lines each on
    // its own, a tag with a line break on its own lines, not over the next
    // row, and what does not fit cut with a mark.
    void textKeepsItsLinesAndACutIsMarked() {
        NEEDS_PDF_READER();
        CommissioningRecord record = SampleRecord(QStringLiteral("TT-105\n二号炉"));
        record.note = QStringLiteral("第一行: 热电偶已更换\r\n第二行: 接线端子已紧固\n\n第四行");
        const QString pdf = dir_.filePath(QStringLiteral("多行.pdf"));
        QCOMPARE(RecordReport::WritePdf(record, Fields(), pdf), QString());
        const QStringList lines =
            Run(Tool("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
                .normalized(QString::NormalizationForm_KC)
                .split(u'\n');
        const auto lineWith = [&](const QString& text) {
            for (int i = 0; i < lines.size(); ++i)
                if (lines[i].contains(text.normalized(QString::NormalizationForm_KC)))
                    return i;
            return -1;
        };
        for (const char* line :
             {"TT-105", "二号炉", "第一行: 热电偶已更换", "第二行: 接线端子已紧固", "第四行"})
            QVERIFY2(lineWith(QString::fromUtf8(line)) >= 0,
                     qPrintable(QString::fromUtf8(line) + u'\n' + lines.join(u'\n')));
        QVERIFY(lineWith(QStringLiteral("TT-105")) < lineWith(QStringLiteral("二号炉")));
        QVERIFY(lineWith(QStringLiteral("二号炉")) < lineWith(QStringLiteral("第一行")));
        QVERIFY(lineWith(QStringLiteral("第一行")) < lineWith(QStringLiteral("第二行")));
        QVERIFY(lineWith(QStringLiteral("第二行")) + 1 < lineWith(QStringLiteral("第四行")));
        QVERIFY(!TextOf(pdf).contains(QStringLiteral("已截断")));

        // Nine lines for a note of five: the fifth ends in the mark.
        record.note = QStringList{"一", "二", "三", "四", "五", "六", "七", "八", "九"}.join(u'\n');
        QCOMPARE(RecordReport::WritePdf(record, Fields(), pdf), QString());
        const QString text = TextOf(pdf);
        QVERIFY2(text.contains(
                     QStringLiteral("五…[已截断]").normalized(QString::NormalizationForm_KC)) &&
                     !text.contains(QStringLiteral("六")),
                 qPrintable(text));
    }

    // Characters the report's face lacks, as 𠀀 (U+20000, beyond the basic
    // plane), are drawn from a fallback face that has them, embedded beside
    // the CJK face the rest is drawn in. (Qt's PDF text layer names only
    // characters of the basic plane, so pdftotext cannot show them.)
    void charactersTheFaceLacksComeFromAFallback() {
        NEEDS_PDF_READER();
        QProcess match;
        match.start(QStringLiteral("fc-list"),
                    {QStringLiteral(":charset=20000"), QStringLiteral("family")});
        if (!match.waitForFinished(20'000) ||
            !match.readAllStandardOutput().contains(QByteArrayLiteral("HanaMinB")))
            QSKIP("HanaMinB is not installed (scripts/install-deps installs fonts-hanazono)");
        CommissioningRecord record = SampleRecord(QStringLiteral("TT-106 𠀀𠀁"));
        record.note = QStringLiteral("罕用字 𠀀");
        const QString pdf = dir_.filePath(QStringLiteral("罕用字.pdf"));
        QCOMPARE(RecordReport::WritePdf(record, Fields(), pdf), QString());
        const QString text = TextOf(pdf);
        QVERIFY2(text.contains(QStringLiteral("TT-106")) && text.contains(QStringLiteral("罕用字")),
                 qPrintable(text));
        const QStringList fonts = Run(Tool("pdffonts"), {pdf}).split(u'\n').mid(2);
        QVERIFY2(fonts.filter(QStringLiteral("HanaMinB")).size() == 1 &&
                     fonts.filter(QStringLiteral("HanaMin")).size() <
                         fonts.filter(QStringLiteral("yes")).size(),
                 qPrintable(fonts.join(u'\n')));
    }

    // Said in the tool's words, naming what stands in the way.
    void aFileThatCannotBeWrittenSaysWhy_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("says");
        QTest::newRow("no such folder")
            << dir_.filePath(QStringLiteral("nowhere/报告.pdf"))
            << QStringLiteral("文件夹 %1 不存在")
                   .arg(QDir::toNativeSeparators(dir_.filePath(QStringLiteral("nowhere"))));
        QTest::newRow("a folder") << dir_.path() << QStringLiteral("这是一个文件夹");
        QTest::newRow("a file on the path")
            << UnwritablePath(dir_, QStringLiteral("报告.pdf")) << QStringLiteral("不是文件夹");
    }
    void aFileThatCannotBeWrittenSaysWhy() {
        QFETCH(QString, path);
        QFETCH(QString, says);
        const QString why =
            RecordReport::WritePdf(SampleRecord(QStringLiteral("TT-104")), Fields(), path);
        QVERIFY2(why.contains(says), qPrintable(why));
        QVERIFY(!QFileInfo(path).isFile());
    }
};

QTEST_MAIN(TestRecordReport)
#include "tst_RecordReport.moc"
