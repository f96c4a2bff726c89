// Lines that real desks have, through the real window and serial layer
// against the virtual module: an RS-485 adapter that echoes every frame, a
// module side that vanishes while the port is open, and a flood at 100 kB/s
// that the port object must keep up with.
#include "E2eBench.h"
#include "TestBytes.h"
#include "cComm.h"
#include "frmMain.h"

#include <QtTest>

namespace {

// The module's readings with --no-drift.
const QString kCh1 = QStringLiteral("25.3");
constexpr int kSearchTimeoutMs = 120000;

// The hexadecimal line of the monitor's last "接收" entry.
QString LastReceived(const QString& monitor) {
    const QStringList lines = monitor.split(u'\n');
    for (qsizetype i = lines.size() - 2; i >= 0; --i)
        if (lines[i].trimmed() == QStringLiteral("接收:"))
            return lines[i + 1].trimmed();
    return {};
}

} // namespace

class tst_FieldLinesE2E : public QObject {
    Q_OBJECT
private slots:
    void echoingAdapter_readsAndWrites();
    void echoingAdapter_missedWriteIsNoAnswer();
    void echoingAdapter_autoFind_data();
    void echoingAdapter_autoFind();
    void moduleSideVanishesAndComesBack();
    void readRightAfterAFlood();
};

void tst_FieldLinesE2E::echoingAdapter_readsAndWrites() {
    ModuleBench m(9600);
    QVERIFY2(m.Start(9600), qPrintable(m.Error()));
    QVERIFY2(m.Faults(QStringLiteral("adapter-echo")), qPrintable(m.Error()));
    E2eBench& bench = m.Bench();

    QVERIFY2(m.ReadsBack("Command8", "CH1", kCh1), qPrintable(m.Error()));
    QCOMPARE(LastReceived(bench.Monitor()), HexText(Framed(QStringLiteral("00 03 02 00 FD"))));

    // One register: the answer is a copy of the request, logged once.
    bench.Text("just1")->setText(QStringLiteral("1.5"));
    QVERIFY2(m.Request("Command3"), qPrintable(m.Error()));
    QCOMPARE(LastReceived(bench.Monitor()), HexText(Framed(QStringLiteral("00 06 01 F4 00 0F"))));

    bench.Text("just1")->setText(QStringLiteral("-0.5"));
    bench.Text("just2")->setText(QStringLiteral("2.5"));
    QVERIFY2(m.Request("Command19"), qPrintable(m.Error()));
    QCOMPARE(LastReceived(bench.Monitor()), HexText(Framed(QStringLiteral("00 10 01 F4 00 02"))));

    QVERIFY2(m.ReadsBack("Command22", "just2", QStringLiteral("2.5")), qPrintable(m.Error()));
    QCOMPARE(bench.Text("just1")->text(), QStringLiteral("-0.5"));
    QVERIFY(bench.messages.isEmpty());
}

// Through an echoing adapter, a write the module misses comes back as its
// copy alone. Once the port has shown its echo, that copy is no answer: no
// "接收", and a baud rate the module never took is not followed.
void tst_FieldLinesE2E::echoingAdapter_missedWriteIsNoAnswer() {
    ModuleBench m(9600);
    QVERIFY2(m.Start(9600), qPrintable(m.Error()));
    QVERIFY2(m.Faults(QStringLiteral("adapter-echo")), qPrintable(m.Error()));
    E2eBench& bench = m.Bench();
    QVERIFY2(m.ReadsBack("Command8", "CH1", kCh1), qPrintable(m.Error()));
    QVERIFY2(m.Faults(QStringLiteral("adapter-echo miss-write")), qPrintable(m.Error()));
    // Answers in the monitor: the copies are shown too, marked as not one.
    const auto answers = [&bench] {
        return bench.Monitor().count(QStringLiteral("接收")) -
               bench.Monitor().count(QStringLiteral("(不是应答"));
    };
    const qsizetype received = answers();
    const auto missed = [&](const char* button) {
        const int fromLine = m.Mark();
        const int fetches = bench.Fetches();
        bench.Click(button);
        // The tool's event loop runs meanwhile: the write may wait its turn.
        QTRY_VERIFY_WITH_TIMEOUT(
            !m.Sim().OutputLines().mid(fromLine).filter(QStringLiteral("miss-write")).isEmpty(),
            kSettleTimeoutMs);
        QVERIFY(bench.WaitForFetch(fetches));
    };

    bench.Text("just1")->setText(QStringLiteral("1.5"));
    missed("Command3");
    bench.List("bt")->setCurrentIndex(bench.List("bt")->findText(QStringLiteral("19200")));
    missed("Command6");
    QCOMPARE(answers(), received);
    QVERIFY(bench.Monitor().contains(QStringLiteral("(不是应答: 适配器回送的请求)")));
    QVERIFY(!bench.Monitor().contains(QStringLiteral("新波特率")));
    QVERIFY(bench.Window().oComm()->PortOpen());
    QCOMPARE(bench.List("Combt")->currentText(), QStringLiteral("9600"));

    // The module kept its old offset and its rate. The missed writes are
    // owed answers for a second yet: a reply within it could be theirs.
    QVERIFY2(m.Faults(QStringLiteral("adapter-echo")), qPrintable(m.Error()));
    QTest::qWait(1100);
    QVERIFY2(m.ReadsBack("Command2", "just1", QStringLiteral("0")), qPrintable(m.Error()));
    QVERIFY(bench.messages.isEmpty());
}

void tst_FieldLinesE2E::echoingAdapter_autoFind_data() {
    QTest::addColumn<QString>("faults");
    QTest::addColumn<int>("foundAt"); // 0: nothing may be found
    QTest::newRow("module at 19200 behind the echo") << "adapter-echo" << 19200;
    QTest::newRow("the echo alone") << "adapter-echo silent" << 0;
}

void tst_FieldLinesE2E::echoingAdapter_autoFind() {
    QFETCH(QString, faults);
    QFETCH(int, foundAt);
    SimProcess sim({"--baud", "19200", "--no-drift", "--fault", faults});
    QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
    E2eBench bench({sim.LinkPath()});
    bench.List("Combt")->setCurrentIndex(bench.List("Combt")->findText(QStringLiteral("600")));

    bench.Click("Command1");
    QTRY_VERIFY_WITH_TIMEOUT(bench.Button("Command1")->isEnabled(), kSearchTimeoutMs);
    const QString log = bench.Monitor();
    QVERIFY2(log.contains(QStringLiteral("检测完成!")), qPrintable(log));
    const QStringList found = log.split(u'\n').filter(QStringLiteral("通讯正常"));
    if (foundAt == 0) {
        QVERIFY2(found.isEmpty(), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("完成检测: COM-1, 波特率 = 300, 通讯超时")),
                 qPrintable(log));
        QCOMPARE(bench.List("Combt")->currentText(), QStringLiteral("600"));
        return;
    }
    QCOMPARE(found,
             QStringList{QStringLiteral("完成检测: COM-1, 波特率 = %1, 通讯正常").arg(foundAt)});
    QCOMPARE(bench.List("Combt")->currentText(), QString::number(foundAt));
    bench.Click("cmdOpenPort");
    QVERIFY(bench.Window().oComm()->PortOpen());
    bench.Click("Command8");
    QTRY_COMPARE_WITH_TIMEOUT(bench.Text("CH1")->text(), kCh1, kSettleTimeoutMs);
}

void tst_FieldLinesE2E::moduleSideVanishesAndComesBack() {
    ModuleBench m(9600);
    QVERIFY2(m.Start(9600), qPrintable(m.Error()));
    E2eBench& bench = m.Bench();
    QVERIFY2(m.ReadsBack("Command8", "CH1", kCh1), qPrintable(m.Error()));
    QVERIFY(!bench.Button("cmdOpenPort")->isEnabled());
    QVERIFY(!bench.Button("Command1")->isEnabled());

    QVERIFY2(m.Faults(QStringLiteral("unplug")), qPrintable(m.Error()));
    QVERIFY(m.Sim().WaitForLink(false));
    QTRY_VERIFY_WITH_TIMEOUT(!bench.Window().oComm()->PortOpen(), kSettleTimeoutMs);
    QVERIFY(bench.Button("cmdOpenPort")->isEnabled());
    QVERIFY(bench.Button("Command1")->isEnabled());
    QVERIFY(!bench.Button("cmdClosePort")->isEnabled());
    QVERIFY(!bench.Window().oComm()->LastError().isEmpty());

    const qsizetype sent = bench.Monitor().count(QStringLiteral("发送"));
    bench.Click("Command25");
    QCOMPARE(bench.messages.Texts(), QStringList{QStringLiteral("串口未打开!")});
    QCOMPARE(bench.Monitor().count(QStringLiteral("发送")), sent);

    // Plugged in again at the same path: "打开" and a read work.
    QVERIFY2(m.Faults(QStringLiteral("none")), qPrintable(m.Error()));
    QVERIFY(m.Sim().WaitForLink(true));
    QVERIFY(bench.Open(QStringLiteral("COM1"), 9600));
    QVERIFY2(m.ReadsBack("Command25", "NtcTemp", QStringLiteral("31.5")), qPrintable(m.Error()));
}

// 100 kB/s: the port object reads on every arrival, far more than one
// buffer's worth each time, and drops what its buffer cannot hold.
void tst_FieldLinesE2E::readRightAfterAFlood() {
    ModuleBench m(115200);
    QVERIFY2(m.Start(115200), qPrintable(m.Error()));
    QVERIFY2(m.Faults(QStringLiteral("flood=100000")), qPrintable(m.Error()));
    QTest::qWait(6000);
    QVERIFY2(m.Faults(QStringLiteral("none")), qPrintable(m.Error()));
    QVERIFY2(m.ReadsBack("Command8", "CH1", kCh1), qPrintable(m.Error()));
    QVERIFY(m.Bench().messages.isEmpty());
}

QTEST_MAIN(tst_FieldLinesE2E)
#include "tst_FieldLinesE2E.moc"
