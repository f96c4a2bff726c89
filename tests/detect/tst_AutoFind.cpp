/*
 * Tests AutoFind, the controller behind the auto-find button, on a DetectRig with a RecordingView
 * that logs every window call. Each test clicks Command1_Click. It then fires Timer1 by hand or
 * runs the virtual clock for a minute, and compares the monitor lines and window calls the search
 * left. The cases cover preparing the window and taking over the port and timer, sixteen silent
 * ports, a busy port or a refused rate, choosing the found port and rate, noise that must not end
 * the search, and an engine that is freed after the search and replaced on the next click.
 */
#include "AutoFind.h"
#include "AutoFindView.h"
#include "DetectRig.h"
#include "TestBytes.h"
#include "cAutoComm.h"

#include <QPointer>
#include <QtTest>

namespace {

// Writes down every call auto-find makes on the window, monitor lines as
// they are, the rest as "name:argument".
class RecordingView : public AutoFindView {
public:
    // Every view call in order, so tests can check both the first calls a click makes and the last
    // call a search ends with.
    QStringList calls;
    // Monitor text alone, compared whole against the expected line lists.
    QStringList monitor;

    void AppendMonitor(const QString& text) override {
        calls << "monitor";
        monitor << text;
    }
    void BlankFieldsForSearch() override { calls << "blank"; }
    void SetAutoFindEnabled(bool enabled) override {
        calls << QStringLiteral("enabled:%1").arg(enabled);
    }
    void SetPendingCmd(RequestCode code) override {
        calls << QStringLiteral("pending:%1").arg(static_cast<int>(code));
    }
    void SelectPortByName(const QString& name) override { calls << "port:" + name; }
    void SelectBaudrate(std::int32_t baudrate) override {
        calls << QStringLiteral("baud:%1").arg(baudrate);
    }

    // Keeps only the port and rate choices, whatever monitor calls come between them; an empty
    // list means the search chose nothing.
    QStringList Selections() const { return calls.filter(QRegularExpression("^(port|baud):")); }
};

struct Window {
    DetectRig rig;
    RecordingView view;
    // Members are built in declaration order, so rig.comm and rig.Timer1 exist before AutoFind is
    // given them.
    AutoFind autoFind{rig.comm, rig.Timer1};

    // Binding in the constructor means the first click of every test is already recorded.
    Window() { Bind(autoFind, view); }
};

// The received line as the monitor shows it: the header, CRLF, a four-space indent, then the bytes
// as hex text.
QString Received(const QByteArray& bytes) {
    return QStringLiteral("收到: \r\n    ") + HexText(bytes);
}

} // namespace

class tst_AutoFind : public QObject {
    Q_OBJECT
private slots:
    void click_preparesWindowAndLendsPortAndTimer();
    void nothingAttached_logsSixteenTimeoutsAndEnablesButton();
    void busyPortOrRefusedRate_timeoutIsFollowedByWhy();
    void afterAllOK_engineIsCutOffAndFreed();
    void answerOnCom2_selectsThatPortByNameAndItsRate();
    void noise_doesNotEndTheSearch_data();
    void noise_doesNotEndTheSearch();
};

void tst_AutoFind::click_preparesWindowAndLendsPortAndTimer() {
    Window w;
    w.rig.lib.openable = {1};
    QVERIFY(w.rig.comm.OpenComm(1, 9600) == cComm::kOpened);
    w.autoFind.Command1_Click();

    // A click blanks the fields, disables the button and clears the pending command (-1), in that
    // order, before any trial runs.
    QCOMPARE(w.view.calls, QStringList({"blank", "enabled:0", "pending:-1"}));
    QVERIFY(w.autoFind.Running());
    // The port opened just before is closed by the click, and the first trial waits one 300 ms
    // tick.
    QVERIFY(!w.rig.comm.PortOpen());
    QVERIFY(w.rig.Timer1.Enabled());
    QCOMPARE(w.rig.Timer1.Interval(), 300);

    // The first tick opens COM1 at 300 and writes the probe; only the start line shows, since no
    // answer has come yet.
    QVERIFY(w.rig.FireTimer1());
    QCOMPARE(w.rig.lib.written, QByteArray::fromHex("0003000000058418"));
    QCOMPARE(w.view.monitor, QStringList{"开始检测: COM-1, 波特率 = 300"});
}

void tst_AutoFind::nothingAttached_logsSixteenTimeoutsAndEnablesButton() {
    Window w;
    w.autoFind.Command1_Click();
    // With no port openable, each trial ends within one tick, so a minute of virtual time covers
    // all sixteen ports.
    w.rig.RunVirtual(60000);

    QStringList expected;
    for (int port = 1; port <= 16; ++port)
        expected << Timeouts(port, {300});
    expected << "检测完成!";
    QCOMPARE(w.view.monitor, expected);
    // Re-enabling the button is the last window call, and a search that found nothing leaves
    // Timer1 off at 10 ms.
    QCOMPARE(w.view.calls.last(), QStringLiteral("enabled:1"));
    QVERIFY(w.view.Selections().isEmpty());
    QVERIFY(!w.autoFind.Running());
    QVERIFY(!w.rig.Timer1.Enabled());
    QCOMPARE(w.rig.Timer1.Interval(), 10);
}

void tst_AutoFind::busyPortOrRefusedRate_timeoutIsFollowedByWhy() {
    Window w;
    w.rig.lib.openable = {1};
    // COM1 opens but refuses 600, COM2 is held by another process, and a module on COM1 answers at
    // 1200.
    w.rig.lib.busy[2] = 4242;
    w.rig.lib.refusedRates = {600};
    w.rig.modules = {{1, 1200, ModuleAnswer()}};
    w.autoFind.Command1_Click();
    w.rig.RunVirtual(60000);

    QStringList expected = Timeouts(1, {300, 600});
    // The reason for the refused rate comes right after that rate's timeout, before the 1200 trial
    // starts.
    expected << "串口 /dev/fake1 不支持波特率 600: " + FakeSerialLibrary::RefusedText()
             << "开始检测: COM-1, 波特率 = 1200" << Received(ModuleAnswer())
             << "完成检测: COM-1, 波特率 = 1200, 通讯正常"
             << "检测完成!";
    QCOMPARE(w.view.monitor, expected);

    // The port another program holds: its one trial times out, and says why.
    w.rig.modules.clear();
    w.rig.lib.openable.clear();
    w.view.monitor.clear();
    w.autoFind.Command1_Click();
    w.rig.RunVirtual(60000);
    QCOMPARE(
        w.view.monitor.mid(2, 3),
        QStringList({"开始检测: COM-2, 波特率 = 300", "完成检测: COM-2, 波特率 = 300, 通讯超时",
                     "串口 /dev/fake2 已被其他程序占用 (PID 4242)"}));
    QCOMPARE(w.view.monitor.mid(5, 2), Timeouts(3, {300}));
}

void tst_AutoFind::afterAllOK_engineIsCutOffAndFreed() {
    Window w;
    w.autoFind.Command1_Click();
    // QPointer turns null once the cAutoComm child that the click created is deleted.
    const QPointer<cAutoComm> engine = w.autoFind.findChild<cAutoComm*>();
    QVERIFY(engine);
    w.rig.RunVirtual(60000);
    QVERIFY(!w.autoFind.Running());

    // A burst reported after the search must not wake the finished engine.
    emit w.rig.comm.OnComm();
    QVERIFY(!w.rig.Timer1.Enabled());
    w.rig.Timer1.Fire();
    QCOMPARE(w.view.monitor.last(), QStringLiteral("检测完成!"));

    // The engine must be gone once deferred deletions are processed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(engine.isNull());

    // A second search runs on a fresh engine.
    w.view.monitor.clear();
    w.autoFind.Command1_Click();
    QVERIFY(w.autoFind.Running());
    // With no openable port, one tick gives COM1's whole start-and-timeout pair.
    QVERIFY(w.rig.FireTimer1());
    QCOMPARE(w.view.monitor, Timeouts(1, {300}));
}

void tst_AutoFind::answerOnCom2_selectsThatPortByNameAndItsRate() {
    Window w;
    w.rig.lib.openable = {1, 2};
    w.rig.modules = {{2, 9600, ModuleAnswer()}};
    w.autoFind.Command1_Click();
    w.rig.RunVirtual(60000);

    // COM1 opens but stays silent, so all eleven rates time out there before COM2 is tried.
    QStringList expected =
        Timeouts(1, {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 56000, 57600, 115200});
    expected << Timeouts(2, {300, 600, 1200, 2400, 4800});
    expected << "开始检测: COM-2, 波特率 = 9600" << Received(ModuleAnswer())
             << "完成检测: COM-2, 波特率 = 9600, 通讯正常"
             << "检测完成!";
    QCOMPARE(w.view.monitor, expected);
    // The port is chosen by its name, then the rate, in that order.
    QCOMPARE(w.view.Selections(), QStringList({"port:COM2", "baud:9600"}));
    QCOMPARE(w.view.calls.last(), QStringLiteral("enabled:1"));
    QVERIFY(!w.rig.comm.PortOpen());
    QVERIFY(!w.rig.Timer1.Enabled());
    // A successful search leaves Timer1 off at 300 ms, unlike the 10 ms left when nothing is
    // found.
    QCOMPARE(w.rig.Timer1.Interval(), 300);
}

void tst_AutoFind::noise_doesNotEndTheSearch_data() {
    QTest::addColumn<QByteArray>("noise");
    QTest::newRow("line noise") << QByteArray::fromHex("FF00FE7F");
    QTest::newRow("half an answer") << ModuleAnswer().left(7);
    QTest::newRow("answer with a broken CRC") << ModuleAnswer().chopped(1) + '\x00';
    QTest::newRow("one byte") << QByteArray::fromHex("55");
}

void tst_AutoFind::noise_doesNotEndTheSearch() {
    QFETCH(QByteArray, noise);
    Window w;
    w.rig.lib.openable = {1};
    // At 300 the module sends the row's noise; at 1200 it sends a real answer, which must still be
    // found.
    w.rig.modules = {{1, 300, noise}, {1, 1200, ModuleAnswer()}};
    w.autoFind.Command1_Click();
    w.rig.RunVirtual(60000);

    QStringList expected;
    // The noise is shown, marked as no answer.
    expected << "开始检测: COM-1, 波特率 = 300"
             << Received(noise).replace(QStringLiteral("\n    ") + HexText(noise),
                                        QStringLiteral("\n    ") + HexText(noise) +
                                            QStringLiteral(" (不是应答: 无效字节)"))
             << "完成检测: COM-1, 波特率 = 300, 通讯超时" << Timeouts(1, {600})
             << "开始检测: COM-1, 波特率 = 1200" << Received(ModuleAnswer())
             << "完成检测: COM-1, 波特率 = 1200, 通讯正常"
             << "检测完成!";
    QCOMPARE(w.view.monitor, expected);
    QCOMPARE(w.view.Selections(), QStringList({"port:COM1", "baud:1200"}));
}

QTEST_GUILESS_MAIN(tst_AutoFind)
#include "tst_AutoFind.moc"
