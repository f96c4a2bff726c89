// The frame "通讯状态" and continuous reading through the real window and
// serial layer against the virtual module: each outcome of a request as a
// fault of the module makes it, and reading every second with a button
// pressed in between.
#include "E2eBench.h"
#include "TestBytes.h"
#include "cComm.h"
#include "frmMain.h"

#include <QCheckBox>
#include <QLabel>
#include <QRegularExpression>
#include <QtTest>

namespace {

// The labels are looked up by object name on every call, so each check reads the text they hold at
// that moment rather than a copy taken earlier.
QString StatusOf(const E2eBench& bench) {
    return bench.Window().findChild<QLabel*>(QStringLiteral("lblLinkStatus"))->text();
}
QString CountersOf(const E2eBench& bench) {
    return bench.Window().findChild<QLabel*>(QStringLiteral("lblCounters"))->text();
}
// The name is passed as Latin-1, so only plain ASCII object names such as "chkPoll" are expected
// here.
QCheckBox* Check(const E2eBench& bench, const char* name) {
    return bench.Window().findChild<QCheckBox*>(QLatin1String(name));
}

// The tags of the module's frame lines from `fromLine` on: 收到 for a
// request heard, 应答 for an answer sent.
QStringList FrameTags(SimProcess& sim, int fromLine) {
    // Lines are kept only when their second space-separated word is 收到 or 应答; all other lines are
    // skipped, so the list shows just the order of requests heard and answers sent.
    QStringList tags;
    for (const QString& line : sim.OutputLines().mid(fromLine)) {
        const QString tag = line.section(u' ', 1, 1);
        if (tag == QStringLiteral("收到") || tag == QStringLiteral("应答"))
            tags << tag;
    }
    return tags;
}

} // namespace

class tst_LinkStatusE2E : public QObject {
    Q_OBJECT
private slots:
    void outcomes_data();
    void outcomes();
    void portUnplugged();
    void continuousReadingWithAButtonBetween();
    void intervalShorterThanARoundTrip();
};

// Each row gives the module's fault, any fields to fill before the click, the button to click, a
// regular expression for the text after "状态: ", and the exact counter line expected after that one
// request.
void tst_LinkStatusE2E::outcomes_data() {
    QTest::addColumn<int>("rate");
    QTest::addColumn<QString>("faults");
    QTest::addColumn<QStringList>("setup"); // "field=text"
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QString>("status"); // a pattern
    QTest::addColumn<QString>("counters");
    const QString normal = QStringLiteral("请求 1  正常 1  无应答 0  错误 0");
    const QString error = QStringLiteral("请求 1  正常 0  无应答 0  错误 1");
    // Status patterns go through fromUtf8 because they mix Chinese text with regex escapes; the
    // dot in 1\.5 and the parentheses around 收到 7 字节 are escaped so they match literally.
    auto row = [](const char* tag, int rate, const char* faults, QStringList setup,
                  const char* button, const char* status, const QString& counters) {
        QTest::newRow(tag) << rate << QString(faults) << setup << QByteArray(button)
                           << QString::fromUtf8(status) << counters;
    };
    row("normal", 9600, "", {}, "Command8", "正常 \\d+ ms", normal);
    // At 300 Bd the read and its answer alone take over half a second.
    row("normal at 300 Bd", 300, "", {}, "Command8", "正常 \\d+ ms", normal);
    row("confirmed write", 9600, "", {"just1=1.5"}, "Command3",
        "正常 \\d+ ms, 已写入 通道1偏移 1\\.5", normal);
    row("silent", 9600, "silent", {}, "Command8", "无应答",
        QStringLiteral("请求 1  正常 0  无应答 1  错误 0"));
    row("bad CRC", 9600, "bad-crc", {}, "Command8", "应答有误: CRC 错误 \\(收到 7 字节\\)", error);
    row("refused", 9600, "exception=2", {}, "Command25", "模块拒绝: 02 寄存器地址无效", error);
    row("refused, other code", 9600, "exception=11", {}, "Command25", "模块拒绝: 异常码 0B", error);
    // Two faults together: the adapter hands back the request's own bytes, but the module never
    // answers, so only the echo arrives.
    row("echo alone", 9600, "adapter-echo silent", {}, "Command8", "仅有回显", error);
    row("open sensor", 9600, "open-sensor=2", {}, "Command12", "传感器断线: 通道2", error);
}

void tst_LinkStatusE2E::outcomes() {
    QFETCH(int, rate);
    QFETCH(QString, faults);
    QFETCH(QStringList, setup);
    QFETCH(QByteArray, button);
    QFETCH(QString, status);
    QFETCH(QString, counters);
    ModuleBench m(rate);
    QVERIFY2(m.Start(rate), qPrintable(m.Error()));
    QVERIFY2(m.Faults(faults), qPrintable(m.Error()));
    E2eBench& bench = m.Bench();
    // "just1=1.5" is split at the first '=': the part before it names the field, and everything
    // after it becomes that field's text.
    for (const QString& step : setup)
        bench.Text(step.section(u'=', 0, 0).toLatin1().constData())->setText(step.section(u'=', 1));
    // Every counter starts at zero, so the one click below accounts for the whole expected counter
    // line.
    QCOMPARE(CountersOf(bench), QStringLiteral("请求 0  正常 0  无应答 0  错误 0"));

    bench.Click(button.constData());
    // Anchored at both ends, so extra text before or after the expected status fails the match.
    const QRegularExpression expected(QStringLiteral("^状态: ") + status + u'$');
    QTRY_VERIFY2_WITH_TIMEOUT(expected.match(StatusOf(bench)).hasMatch(),
                              qPrintable(StatusOf(bench)), kSettleTimeoutMs);
    QCOMPARE(CountersOf(bench), counters);
    QVERIFY(bench.messages.isEmpty());
}

void tst_LinkStatusE2E::portUnplugged() {
    ModuleBench m(9600);
    QVERIFY2(m.Start(9600), qPrintable(m.Error()));
    E2eBench& bench = m.Bench();
    QVERIFY2(m.ReadsBack("Command8", "CH1", QStringLiteral("25.3")), qPrintable(m.Error()));
    // Nothing is clicked after the unplug, so the window must notice the lost port by itself, show
    // it and close the port.
    QVERIFY2(m.Faults(QStringLiteral("unplug")), qPrintable(m.Error()));
    QTRY_COMPARE_WITH_TIMEOUT(StatusOf(bench), QStringLiteral("状态: 串口已断开"),
                              kSettleTimeoutMs);
    QVERIFY(!bench.Window().oComm()->PortOpen());
}

void tst_LinkStatusE2E::continuousReadingWithAButtonBetween() {
    ModuleBench m(9600);
    QVERIFY2(m.Start(9600), qPrintable(m.Error()));
    E2eBench& bench = m.Bench();
    bench.Text("just1")->setText(QStringLiteral("7"));
    // The module's output position from here on, so the frame checks below ignore the read made
    // while starting.
    const int mark = m.Mark();
    QTest::mouseClick(Check(bench, "chkPoll"), Qt::LeftButton);
    QVERIFY(Check(bench, "chkPoll")->isChecked());
    QTRY_COMPARE_WITH_TIMEOUT(bench.Text("CH2")->text(), QStringLiteral("26.8"), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(bench.Text("NtcTemp")->text(), QStringLiteral("31.5"), 3000);
    QTest::qWait(1500);

    // just1 was set to 7 above, so seeing "0" proves the button's own read answer reached the
    // field while polling ran.
    bench.Click("Command2");
    QTRY_COMPARE_WITH_TIMEOUT(bench.Text("just1")->text(), QStringLiteral("0"), 3000);
    QTest::qWait(2500);
    QTest::mouseClick(Check(bench, "chkPoll"), Qt::LeftButton);
    QVERIFY(!Check(bench, "chkPoll")->isChecked());
    QTest::qWait(1000); // the last answer comes in

    // The module never heard a request while it still owed an answer.
    const QStringList tags = FrameTags(m.Sim(), mark);
    // Tags alternate starting with 收到, so each request was answered before the next was heard;
    // twelve tags mean at least six complete exchanges.
    QVERIFY2(tags.size() >= 12, qPrintable(tags.join(u' ')));
    for (qsizetype i = 0; i < tags.size(); ++i)
        QCOMPARE(tags[i], i % 2 == 0 ? QStringLiteral("收到") : QStringLiteral("应答"));
    const QStringList heard = m.Sim().OutputLines().mid(mark).filter(QStringLiteral(" 收到 "));
    // Exactly one request for register 01 F4 means the button's read went out once and polling
    // never repeated it.
    QCOMPARE(heard.filter(HexText(Framed("00 03 01 F4 00 01"))).size(), 1);
    // Only the button's frames are in the monitor.
    const QString monitor = bench.Monitor();
    // Poll frames are kept out of the monitor unless chkShowPoll is ticked, so the single send and
    // receive are the button's.
    QCOMPARE(monitor.count(QStringLiteral("发送")), 1);
    QCOMPARE(monitor.count(QStringLiteral("接收")), 1);
    QVERIFY(monitor.contains(QStringLiteral("00 03 01 F4 00 01")));
    // No button read channel 1, so 25.3 here came from polling alone.
    QCOMPARE(bench.Text("CH1")->text(), QStringLiteral("25.3"));

    // Shown on request; stopped when the port closes.
    QTest::mouseClick(Check(bench, "chkShowPoll"), Qt::LeftButton);
    QTest::mouseClick(Check(bench, "chkPoll"), Qt::LeftButton);
    // With chkShowPoll ticked, polling's two-register read of 00 28 now appears in the monitor.
    QTRY_VERIFY_WITH_TIMEOUT(bench.Monitor().contains(QStringLiteral("00 03 00 28 00 02")), 3000);
    bench.Close();
    // Closing the port both unticks and disables chkPoll, so polling cannot resume without an open
    // port.
    QVERIFY(!Check(bench, "chkPoll")->isChecked());
    QVERIFY(!Check(bench, "chkPoll")->isEnabled());
    QVERIFY(bench.messages.isEmpty());
}

void tst_LinkStatusE2E::intervalShorterThanARoundTrip() {
    ModuleBench m(300);
    QVERIFY2(m.Start(300), qPrintable(m.Error()));
    E2eBench& bench = m.Bench();
    QCOMPARE(bench.List("cboInterval")->currentText(), QStringLiteral("1 s"));
    QTest::mouseClick(Check(bench, "chkPoll"), Qt::LeftButton);
    // At 300 Bd one round trip takes longer than 1 s, so starting to poll logs the warning and
    // raises the interval to 2 s.
    QVERIFY(bench.Monitor().contains(QStringLiteral("间隔 1 s 短于 300 波特下的一次往返")));
    QCOMPARE(bench.List("cboInterval")->currentText(), QStringLiteral("2 s"));
    QTRY_COMPARE_WITH_TIMEOUT(bench.Text("CH2")->text(), QStringLiteral("26.8"), 5000);
    // At 2 s each answer arrives before the next request, so no request ends as 无应答.
    QVERIFY(!StatusOf(bench).contains(QStringLiteral("无应答")));
}

// Builds the application object and runs each private slot in turn, with every data row of
// outcomes run as its own case.
QTEST_MAIN(tst_LinkStatusE2E)
#include "tst_LinkStatusE2E.moc"
