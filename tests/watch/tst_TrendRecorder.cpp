// "记录到文件…" below the window: the file a recording grows (whole rows,
// continued after a crash, never written over), the recording following
// continuous reading, and a disk that fills. Runs with TZ=Europe/Berlin.
#include "FileSizeLimit.h"
#include "TestFiles.h"
#include "TrendRecorder.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr qint64 kT0 = 1'800'000'000'000;

const TrendCsv::RowCells kModule{std::nullopt, std::nullopt, std::int16_t(315)};

QByteArray Preamble() {
    return TrendCsv::Bom() + TrendCsv::Header().toUtf8() + "\r\n";
}

QByteArray Line(qint64 timeMs, const TrendCsv::RowCells& cells) {
    return TrendCsv::Row(timeMs, cells).toUtf8() + "\r\n";
}

// A row of both channels at kT0 + `second` s.
QByteArray Both(int second) {
    return Line(kT0 + second * 1000LL, {std::int16_t(250 + second), std::int16_t(-15), {}});
}

void TakeBoth(TrendRecorder& recorder, int second) {
    recorder.Take(kT0 + second * 1000LL, {std::int16_t(250 + second), std::int16_t(-15), {}});
}

bool Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestTrendRecorder : public QObject {
    Q_OBJECT
private slots:
    void recordsWhileContinuousReadingRuns() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("记录.csv"));
        TrendRecorder recorder;
        QSignalSpy changed(&recorder, &TrendRecorder::Changed);
        QCOMPARE(recorder.Start(path), QString());
        QCOMPARE(recorder.CurrentState(), TrendRecorder::State::Waiting);
        TakeBoth(recorder, 0); // continuous reading is not running yet
        recorder.SetReadingRuns(true);
        QCOMPARE(recorder.CurrentState(), TrendRecorder::State::Recording);
        TakeBoth(recorder, 1);
        recorder.Take(kT0 + 1480, kModule);
        // Each row is in the file as soon as it was taken.
        QCOMPARE(ReadFile(path), Preamble() + Both(1) + Line(kT0 + 1480, kModule));
        recorder.SetReadingRuns(false); // the port closed: the recording waits
        TakeBoth(recorder, 2);
        recorder.SetReadingRuns(true);
        TakeBoth(recorder, 3);
        QCOMPARE(recorder.Rows(), 3);
        recorder.Stop();
        QCOMPARE(recorder.CurrentState(), TrendRecorder::State::Off);
        TakeBoth(recorder, 4);
        QCOMPARE(ReadFile(path), Preamble() + Both(1) + Line(kT0 + 1480, kModule) + Both(3));
        QVERIFY(changed.count() >= 7);
    }

    // What Start() finds under the chosen name, and what the file holds once
    // the recording took one row (second 9); a refused file stays as it was.
    void startContinuesARecordingAndNeverWritesOverOtherFiles_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after"); // empty: refused
        QTest::addColumn<bool>("continued");
        const QByteArray rows = Both(1) + Both(2);
        QTest::newRow("no file") << QByteArray() << Preamble() + Both(9) << false;
        QTest::newRow("a recording") << Preamble() + rows << Preamble() + rows + Both(9) << true;
        QTest::newRow("a row cut short by a power cut")
            << Preamble() + rows + Both(3).left(12) << Preamble() + rows + Both(9) << true;
        QTest::newRow("only a header") << Preamble() << Preamble() + Both(9) << false;
        QTest::newRow("a header cut short") << Preamble().left(7) << Preamble() + Both(9) << false;
        QTest::newRow("another CSV") << QByteArray("a,b\r\n1,2\r\n") << QByteArray() << false;
        QTest::newRow("the header without its BOM")
            << TrendCsv::Header().toUtf8() + "\r\n" + rows << QByteArray() << false;
    }
    void startContinuesARecordingAndNeverWritesOverOtherFiles() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(bool, continued);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("r.csv"));
        if (!before.isEmpty())
            QVERIFY(Write(path, before));
        TrendRecorder recorder;
        const QString why = recorder.Start(path);
        if (after.isEmpty()) {
            QVERIFY2(why.contains(QStringLiteral("不是温度记录")), qPrintable(why));
            QCOMPARE(recorder.CurrentState(), TrendRecorder::State::Off);
            QCOMPARE(ReadFile(path), before);
            return;
        }
        QCOMPARE(why, QString());
        QCOMPARE(recorder.Continued(), continued);
        recorder.SetReadingRuns(true);
        TakeBoth(recorder, 9);
        recorder.Stop();
        QCOMPARE(ReadFile(path), after);
    }

    void aFileAnotherRecordingHoldsIsRefused() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("r.csv"));
        TrendRecorder first, second;
        QCOMPARE(first.Start(path), QString());
        QCOMPARE(second.Start(path), QStringLiteral("另一个程序正在记录到这个文件"));
        QVERIFY(!second.Start(dir.filePath(QStringLiteral("none/r.csv"))).isEmpty());
        first.Stop();
        QCOMPARE(second.Start(path), QString());
    }

    // The row that does not fit is not left half in the file; the recording
    // ends with the reason, and the file holds every row before it.
    void aFullDiskEndsTheRecordingWithWholeRows() {
        if (!FileSizeLimit::Possible())
            QSKIP("no file size limit to fill the disk with here");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("r.csv"));
        TrendRecorder recorder;
        QSignalSpy failed(&recorder, &TrendRecorder::Failed);
        QCOMPARE(recorder.Start(path), QString());
        recorder.SetReadingRuns(true);
        {
            const FileSizeLimit limit(Preamble().size() + 2 * Both(1).size() + 10);
            for (int second = 1; second <= 5; ++second)
                TakeBoth(recorder, second);
        }
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), QStringLiteral("文件超出允许的大小"));
        QCOMPARE(recorder.CurrentState(), TrendRecorder::State::Off);
        QCOMPARE(recorder.Rows(), 2);
        QCOMPARE(ReadFile(path), Preamble() + Both(1) + Both(2));
    }
};

QTEST_MAIN(TestTrendRecorder)
#include "tst_TrendRecorder.moc"
