// A line flooded with random bytes at full speed, through the real window
// and serial layer: memory stays bounded, nothing is shown, and the tool
// works normally once the flood stops; auto-find gets past a flooded port.
#include "E2eBench.h"
#include "cComm.h"
#include "frmMain.h"

#include <QDeadlineTimer>
#include <QtTest>

namespace {

constexpr int kFloodMs = 60000;
constexpr int kSampleMs = 2000;
constexpr int kReadEveryMs = 5000;
// A sanity bound, not a figure: a leak per byte or per burst would pass it
// within seconds at 11.5 kB/s.
constexpr qint64 kMaxGrowthKb = 50 * 1024;
constexpr int kSearchTimeoutMs = 120000;

} // namespace

class tst_FloodE2E : public QObject {
    Q_OBJECT
private slots:
    void floodForAMinute_memoryBoundedThenReadsWork();
    void autoFindWithAFloodedPort_findsTheModule();
};

void tst_FloodE2E::floodForAMinute_memoryBoundedThenReadsWork() {
    ModuleBench m(115200);
    QVERIFY2(m.Start(115200), qPrintable(m.Error()));
    E2eBench& bench = m.Bench();
    QVERIFY2(m.ReadsBack("Command8", "CH1", QStringLiteral("25.3")), qPrintable(m.Error()));

    bench.Watch("CH1");
    const qint64 baselineKb = HeldMemoryKb();
    QVERIFY(baselineKb > 0);
    QVERIFY2(m.Faults(QStringLiteral("flood")), qPrintable(m.Error()));
    qint64 peakKb = baselineKb;
    int mostPending = 0;
    const QDeadlineTimer flood(kFloodMs);
    QDeadlineTimer nextRead(0);
    while (!flood.hasExpired()) {
        if (nextRead.hasExpired()) {
            bench.Click("Command8");
            nextRead.setRemainingTime(kReadEveryMs);
        }
        QTest::qWait(kSampleMs);
        peakKb = std::max(peakKb, HeldMemoryKb());
        mostPending = std::max(mostPending, bench.Window().oComm()->DataLen());
        QVERIFY2(
            peakKb - baselineKb < kMaxGrowthKb,
            qPrintable(
                QStringLiteral("resident %1 kB, %2 kB at the start").arg(peakKb).arg(baselineKb)));
    }
    QVERIFY2(mostPending > 1024, "the flood never reached the tool");
    QCOMPARE(bench.Shown("CH1").filter(QStringLiteral("25.3")), QStringList());

    // The flood's last burst ends and is fetched; it decodes to nothing.
    const int fetches = bench.Fetches();
    QVERIFY2(m.Faults(QStringLiteral("none")), qPrintable(m.Error()));
    QVERIFY(bench.WaitForFetch(fetches));
    QCOMPARE(bench.Text("CH1")->text(), QStringLiteral(" "));
    QVERIFY2(m.ReadsBack("Command8", "CH1", QStringLiteral("25.3")), qPrintable(m.Error()));
    QVERIFY2(m.ReadsBack("Command25", "NtcTemp", QStringLiteral("31.5")), qPrintable(m.Error()));
    QVERIFY(bench.messages.isEmpty());
    qInfo("memory held: %lld kB at the start, %lld kB at most during the flood", baselineKb,
          peakKb);
}

// The flood is on COM1, the module on COM2 at 300 baud: the first rate
// tried there, so noise carried over from COM1 would meet its answer.
void tst_FloodE2E::autoFindWithAFloodedPort_findsTheModule() {
    SimProcess flooding({"--baud", "115200", "--fault", "flood"});
    QVERIFY2(flooding.Start(), qPrintable(flooding.ErrorString()));
    SimProcess module({"--baud", "300", "--no-drift"});
    QVERIFY2(module.Start(), qPrintable(module.ErrorString()));
    E2eBench bench({flooding.LinkPath(), module.LinkPath()});

    bench.Click("Command1");
    QPushButton* autoFind = bench.Button("Command1");
    QVERIFY(!autoFind->isEnabled());
    // The window takes the technician's typing while the search runs.
    QTRY_VERIFY_WITH_TIMEOUT(
        bench.Monitor().contains(QStringLiteral("开始检测: COM-1, 波特率 = 600")),
        kSearchTimeoutMs);
    QTest::keyClicks(bench.Text("just1"), QStringLiteral("1.5"));
    QCOMPARE(bench.Text("just1")->text(), QStringLiteral(" 1.5"));
    QTRY_VERIFY_WITH_TIMEOUT(autoFind->isEnabled(), kSearchTimeoutMs);

    const QString log = bench.Monitor();
    QVERIFY2(log.contains(QStringLiteral("完成检测: COM-2, 波特率 = 300, 通讯正常")),
             qPrintable(log));
    QCOMPARE(log.trimmed().split(u'\n').last(), QStringLiteral("检测完成!"));
    QCOMPARE(bench.List("ComboPort")->currentText(), QStringLiteral("COM2"));
    QCOMPARE(bench.List("Combt")->currentText(), QStringLiteral("300"));

    bench.Click("cmdOpenPort");
    QVERIFY(bench.Window().oComm()->PortOpen());
    bench.Click("Command8");
    QTRY_COMPARE_WITH_TIMEOUT(bench.Text("CH1")->text(), QStringLiteral("25.3"), kSettleTimeoutMs);
    QVERIFY(bench.messages.isEmpty());
}

QTEST_MAIN(tst_FloodE2E)
#include "tst_FloodE2E.moc"
