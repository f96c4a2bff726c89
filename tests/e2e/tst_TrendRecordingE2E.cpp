// "记录到文件…" killed with kill -9 mid-run: the real window on the virtual
// module records continuous reading into a file (TrendRecordingRun), and is
// killed at once as it takes a reading, and at some moment between two.
// What it leaves must be whole lines that Python's csv module reads, holding
// every reading it took in order, but for at most the one in flight.
#include "SimProcess.h"
#include "TestFiles.h"
#include "TrendCsv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The file as Python's csv module reads it (utf-8-sig takes the BOM off):
// a JSON list of rows of cells, or what went wrong.
constexpr const char* kReadCsv = R"(
import csv, json, sys
with open(sys.argv[1], encoding="utf-8-sig", newline="") as f:
    rows = list(csv.reader(f, strict=True))
print(json.dumps(rows, ensure_ascii=False))
)";

using Rows = QList<QStringList>;

Rows ReadWithPython(const QString& path, QString* error) {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(kReadCsv), path});
    if (!python.waitForFinished(30'000) || python.exitCode() != 0) {
        *error = QString::fromUtf8(python.readAllStandardError());
        return {};
    }
    Rows rows;
    for (const QJsonValue row : QJsonDocument::fromJson(python.readAllStandardOutput()).array())
        rows << row.toVariant().toStringList();
    return rows;
}

// What the run said: the rows its readings make (readings of one moment
// share a row, as in the file), and the most rows it said were written.
struct Said {
    Rows rows;
    int written = 0;
};

Said Parse(const QByteArray& out) {
    Said said;
    qint64 rowTime = -1;
    TrendCsv::RowCells cells;
    const auto finish = [&] {
        if (rowTime < 0)
            return;
        QStringList row{TrendCsv::LocalTimeText(rowTime)};
        for (const auto& cell : cells)
            row << TrendCsv::Cell(cell);
        said.rows << row;
    };
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.value(0) == "rows")
            said.written = std::max(said.written, words.value(1).toInt());
        if (words.value(0) != "reading" || words.size() != 4)
            continue;
        const qint64 time = words[2].toLongLong();
        if (time != rowTime) {
            finish();
            rowTime = time;
            cells = {};
        }
        cells[static_cast<std::size_t>(words[1].toInt())] =
            static_cast<std::int16_t>(words[3].toInt());
    }
    finish();
    return said;
}

} // namespace

class tst_TrendRecordingE2E : public QObject {
    Q_OBJECT
private slots:
    void killedMidRunLeavesWholeRows_data() {
        QTest::addColumn<bool>("asItReads");
        QTest::newRow("as it takes a reading") << true;
        QTest::newRow("between readings") << false;
    }
    void killedMidRunLeavesWholeRows() {
        QFETCH(bool, asItReads);
        SimProcess sim({QStringLiteral("--baud"), QStringLiteral("9600")}); // drifting
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("记录.csv"));
        QProcess run;
        run.start(QStringLiteral(QX57_RECORDING_RUN), {sim.LinkPath(), path});
        QVERIFY(run.waitForStarted());

        // A few rows in, at once after a reading or a while after one.
        const int rowsFirst = 4 + QRandomGenerator::global()->bounded(4);
        QByteArray out;
        const QDeadlineTimer deadline(60'000);
        while (Parse(out).rows.size() < rowsFirst && !deadline.hasExpired() &&
               run.state() == QProcess::Running) {
            run.waitForReadyRead(20);
            out += run.readAllStandardOutput();
        }
        QVERIFY2(Parse(out).rows.size() >= rowsFirst,
                 qPrintable(QString::fromLocal8Bit(out + run.readAllStandardError())));
        if (!asItReads)
            QTest::qWait(QRandomGenerator::global()->bounded(100, 900));
        run.kill(); // SIGKILL
        QVERIFY(run.waitForFinished());
        out += run.readAllStandardOutput();

        const QByteArray bytes = ReadFile(path);
        QVERIFY2(bytes.endsWith("\r\n"), bytes.right(80).constData());
        QString error;
        Rows rows = ReadWithPython(path, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(rows.value(0), TrendCsv::Header().split(u','));
        rows.removeFirst();
        const Said said = Parse(out);
        // Every reading it took is there, in order, but for the one in flight.
        QVERIFY2(rows.size() >= said.rows.size() - 1 && rows.size() >= said.written,
                 qPrintable(QStringLiteral("%1 rows in the file, %2 taken, %3 said written")
                                .arg(rows.size())
                                .arg(said.rows.size())
                                .arg(said.written)));
        QCOMPARE(rows, said.rows.mid(0, rows.size()));
    }
};

QTEST_MAIN(tst_TrendRecordingE2E)
#include "tst_TrendRecordingE2E.moc"
