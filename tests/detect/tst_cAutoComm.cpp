/*
 * Tests cAutoComm, the engine that tries COM1 to COM16 and, on each port that opens, the rates
 * from 300 to 115200, writing the probe and waiting for an answer. A Search fixture connects the
 * engine's StartDetect, EndDetect, RecvData and AllOK signals to text lines, then gives it a
 * DetectRig's port and Timer1 through InitComm. Tests fire Timer1 by hand or run the virtual clock
 * and compare those lines. The cases pin down the timer interval at each step, when a port is
 * given up, how late or echoed bytes are kept from a trial's answer, and that a throwing handler
 * does not stop a trial.
 */
#include "DetectRig.h"
#include "RegisterMap.h"
#include "TestBytes.h"
#include "cAutoComm.h"

#include <QTimer>
#include <QtTest>
#include <functional>
#include <stdexcept>

namespace {

// The probe passed to InitComm; tests compare what the fake library wrote against it.
const ByteArray kProbe = {0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x84, 0x18};
// The rates in the order one port's trials use them.
const QList<int> kSearchRates = {300,   600,   1200,  2400,  4800,  9600,
                                 19200, 38400, 56000, 57600, 115200};

// The engine on a rig, with every event it raises written down as text.
struct Search {
    DetectRig rig;
    cAutoComm engine;
    QStringList events;
    // Optional hook run on RecvData; setting go to true makes the engine carry on after an answer.
    std::function<void(ByteArray&, bool&)> onRecv;

    Search() {
        QObject::connect(&engine, &cAutoComm::StartDetect, [this](int port, int baud) {
            events << QStringLiteral("start %1 %2").arg(port).arg(baud);
        });
        QObject::connect(&engine, &cAutoComm::EndDetect, [this](int port, int baud, bool ok) {
            events << QStringLiteral("end %1 %2 %3").arg(port).arg(baud).arg(ok ? "ok" : "timeout");
        });
        // The port-open suffix records the port's state when RecvData is raised; expected lines
        // leave it out, so the port must already be closed then.
        QObject::connect(&engine, &cAutoComm::RecvData, [this](ByteArray& data, bool& go) {
            events << QStringLiteral("recv %1 on %2 at %3%4")
                          .arg(HexText(data))
                          .arg(engine.ComPort())
                          .arg(engine.Baudrate())
                          .arg(rig.comm.PortOpen() ? " (port open)" : "");
            if (onRecv)
                onRecv(data, go);
        });
        QObject::connect(&engine, &cAutoComm::AllOK, [this] { events << QStringLiteral("allok"); });
        engine.InitComm(rig.comm, rig.Timer1, kProbe);
    }

    // Returns and clears the events, so each check sees only what happened since the last one.
    QStringList Take() {
        QStringList taken = events;
        events.clear();
        return taken;
    }
};

// Expected events of silent trials: a start and a timeout end for each rate.
QStringList SilentTrials(int port, const QList<int>& rates) {
    QStringList lines;
    for (int rate : rates)
        lines << QStringLiteral("start %1 %2").arg(port).arg(rate)
              << QStringLiteral("end %1 %2 timeout").arg(port).arg(rate);
    return lines;
}

} // namespace

class tst_cAutoComm : public QObject {
    Q_OBJECT
private slots:
    void initComm_closesPortAndStopsTimerAt300();
    void noOpenablePort_sixteenTrialsAt300ThenAllOK();
    void answerOnCom1At300_endsSearchWithPortClosed();
    void continueAfterAnswer_nextRateSamePortAfter10ms();
    void silentPort_everyRateIsTried();
    void refusedRateOrBusyPort_data();
    void refusedRateOrBusyPort();
    void lateReportInsidePause_isOverwrittenAndItsBytesDropped();
    void moduleAtAnyRate_isCreditedToTheTrialThatDrewIt_data();
    void moduleAtAnyRate_isCreditedToTheTrialThatDrewIt();
    void throwingHandlerOfGuardedStep_doesNotStopTheTrial();
    void echoingAdapter_data();
    void echoingAdapter();
};

void tst_cAutoComm::initComm_closesPortAndStopsTimerAt300() {
    DetectRig rig;
    rig.lib.openable = {3};
    // The port is opened and the timer started at 50 ms so InitComm is seen to close it, stop it
    // and set 300 ms.
    QCOMPARE(rig.comm.OpenComm(3, 9600), cComm::kOpened);
    rig.Timer1.SetInterval(50);
    rig.Timer1.SetEnabled(true);

    cAutoComm engine;
    engine.InitComm(rig.comm, rig.Timer1, kProbe);
    QVERIFY(!rig.comm.PortOpen());
    QVERIFY(!rig.lib.IsOpen(3));
    QVERIFY(!rig.Timer1.Enabled());
    QCOMPARE(rig.Timer1.Interval(), 300);

    // Starting only enables the timer, so the first trial waits one 300 ms tick.
    engine.StartAutoDetect();
    QVERIFY(rig.Timer1.Enabled());
    QCOMPARE(rig.Timer1.Interval(), 300);
}

void tst_cAutoComm::noOpenablePort_sixteenTrialsAt300ThenAllOK() {
    Search s;
    s.engine.StartAutoDetect();
    QStringList expected;
    for (int port = 1; port <= 16; ++port) {
        // Calls are cleared per port so the filter sees only this tick's open attempts: exactly
        // one per port.
        s.rig.lib.ClearCalls();
        QVERIFY(s.rig.FireTimer1());
        QCOMPARE(s.Take(), SilentTrials(port, {300}));
        // The port is given up after one attempt to open it.
        QCOMPARE(s.rig.lib.calls.filter(QStringLiteral("sio_open")),
                 QStringList{QStringLiteral("sio_open(%1)").arg(port)});
        QVERIFY(s.rig.Timer1.Enabled());
        // A failed port is followed by a 10 ms pause before the next one.
        QCOMPARE(s.rig.Timer1.Interval(), 10);
    }
    QVERIFY(s.rig.FireTimer1());
    QCOMPARE(s.Take(), QStringList{"allok"});
    QVERIFY(!s.rig.Timer1.Enabled());
    QCOMPARE(s.rig.Timer1.Interval(), 10);
    // After COM16 the port number has moved one past it, to 17.
    QCOMPARE(s.engine.ComPort(), 17);
}

void tst_cAutoComm::answerOnCom1At300_endsSearchWithPortClosed() {
    Search s;
    s.rig.lib.openable = {1};
    s.rig.modules = {{1, 300, ModuleAnswer()}};
    s.engine.StartAutoDetect();

    QVERIFY(s.rig.FireTimer1());
    QCOMPARE(s.Take(), QStringList{"start 1 300"});
    QCOMPARE(s.rig.lib.written, ToQByteArray(kProbe));
    QVERIFY(s.rig.lib.calls.contains("sio_ioctl(1,5,3)"));
    QVERIFY(s.rig.Timer1.Enabled());
    // The reply wait depends on the probe size and the rate; the silent-port table gives 1067 ms
    // at 300.
    QCOMPARE(s.rig.Timer1.Interval(), cAutoComm::ReplyWaitMs(kProbe.size(), 300));

    // A delivered burst raises no event and sets the timer back to 300 ms; the answer is reported
    // on the next tick.
    QVERIFY(s.rig.DeliverBurst());
    QCOMPARE(s.Take(), QStringList{});
    QVERIFY(s.rig.Timer1.Enabled());
    QCOMPARE(s.rig.Timer1.Interval(), 300);

    // One tick then reports the data, ends the trial as ok and raises AllOK; the port is closed
    // and the found port and rate stay readable.
    QVERIFY(s.rig.FireTimer1());
    QCOMPARE(s.Take(), QStringList({"recv " + HexText(ModuleAnswer()) + " on 1 at 300",
                                    "end 1 300 ok", "allok"}));
    QVERIFY(!s.rig.lib.IsOpen(1));
    QVERIFY(!s.rig.Timer1.Enabled());
    QCOMPARE(s.rig.Timer1.Interval(), 300);
    QCOMPARE(s.engine.ComPort(), 1);
    QCOMPARE(s.engine.Baudrate(), 300);
}

void tst_cAutoComm::continueAfterAnswer_nextRateSamePortAfter10ms() {
    Search s;
    s.rig.lib.openable = {1};
    s.rig.modules = {{1, 300, QByteArray("\x12\x34", 2)}};
    // Setting go to true turns an answer into a continue: the trial still ends ok, then a 10 ms
    // pause, then the same port at the next rate.
    s.onRecv = [](ByteArray&, bool& go) { go = true; };
    s.engine.StartAutoDetect();
    QVERIFY(s.rig.FireTimer1());
    QVERIFY(s.rig.DeliverBurst());
    QVERIFY(s.rig.FireTimer1());
    QCOMPARE(s.Take(), QStringList({"start 1 300", "recv 12 34 on 1 at 300", "end 1 300 ok"}));
    QVERIFY(s.rig.Timer1.Enabled());
    QCOMPARE(s.rig.Timer1.Interval(), 10);

    s.rig.lib.ClearCalls();
    QVERIFY(s.rig.FireTimer1());
    QCOMPARE(s.Take(), QStringList{"start 1 600"});
    QVERIFY(s.rig.lib.calls.contains("sio_ioctl(1,6,3)"));
    QVERIFY(s.rig.lib.IsOpen(1));
}

void tst_cAutoComm::silentPort_everyRateIsTried() {
    Search s;
    s.rig.lib.openable = {1};
    s.engine.StartAutoDetect();
    // Each rate with the time it takes the port object to report a 15-byte
    // answer, and more; 56000 is set as a custom rate like any other.
    const QList<QPair<int, int>> opened = {{300, 1067},  {600, 683},   {1200, 492},  {2400, 396},
                                           {4800, 348},  {9600, 324},  {19200, 312}, {38400, 306},
                                           {56000, 304}, {57600, 304}, {115200, 302}};
    QList<int> rates;
    for (const auto& [rate, wait] : opened) {
        QVERIFY(s.rig.FireTimer1());
        QVERIFY(s.rig.lib.IsOpen(1));
        QCOMPARE(s.rig.Timer1.Interval(), wait);
        QVERIFY(s.rig.FireTimer1());
        // Every silent trial closes the port and sets a 10 ms pause before the next rate.
        QVERIFY(!s.rig.lib.IsOpen(1));
        QCOMPARE(s.rig.Timer1.Interval(), 10);
        rates << rate;
    }
    QCOMPARE(s.Take(), SilentTrials(1, rates));

    // After 115200 the next tick moves to COM2 at 300; COM2 does not open, so its pair comes at
    // once.
    QVERIFY(s.rig.FireTimer1());
    QCOMPARE(s.Take(), SilentTrials(2, {300}));
}

void tst_cAutoComm::refusedRateOrBusyPort_data() {
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QStringList>("trials");
    // A rate the driver refuses costs that trial only: the next rate follows.
    QTest::newRow("rate refused") << false << SilentTrials(1, {300, 600, 1200, 2400});
    // A port another program holds is given up at its first trial.
    QTest::newRow("port busy") << true << (SilentTrials(1, {300}) + SilentTrials(2, {300}));
}

void tst_cAutoComm::refusedRateOrBusyPort() {
    QFETCH(bool, busy);
    QFETCH(QStringList, trials);
    Search s;
    s.rig.lib.openable = {1};
    // The busy row gives COM1 an owning process id, as the busy message shows it.
    if (busy)
        s.rig.lib.busy[1] = 4242;
    s.rig.lib.refusedRates = {600};
    s.engine.StartAutoDetect();
    // Fires until enough events are collected, or until FireTimer1 reports the timer off.
    while (s.events.size() < trials.size() && s.rig.FireTimer1()) {
    }
    QCOMPARE(s.Take(), trials);
}

void tst_cAutoComm::lateReportInsidePause_isOverwrittenAndItsBytesDropped() {
    Search s;
    s.rig.lib.openable = {1};
    s.engine.StartAutoDetect();
    QVERIFY(s.rig.FireTimer1()); // COM1 at 300

    // Noise comes in late in the wait, so that its burst is only reported
    // after the wait has run out.
    s.rig.lib.Queue(QByteArray("\xAA\xBB", 2));
    QVERIFY(s.rig.FireTimer1());
    QCOMPARE(s.Take(), SilentTrials(1, {300}));

    // The silence timer's tick that reports it is waiting in the event loop
    // when the next trial pauses after closing the port.
    int reports = 0;
    // Counts OnComm reports, to show the late report really fires during the next trial.
    QObject::connect(&s.rig.comm, &cComm::OnComm, [&] { ++reports; });
    QVERIFY(s.rig.silence.Enabled());
    // A posted zero-delay fire of the silence timer, which can only run while the event loop turns
    // during the next trial's pause after closing the port.
    QTimer::singleShot(0, &s.rig.silence, &UiTimer::Fire);
    s.rig.modules = {{1, 600, ModuleAnswer()}};
    QVERIFY(s.rig.FireTimer1());
    QCOMPARE(reports, 1);
    // One report arrived, yet only a start event follows, so the noise raised no receive and no
    // end.
    QCOMPARE(s.Take(), QStringList{"start 1 600"});
    QCOMPARE(s.rig.Timer1.Interval(), cAutoComm::ReplyWaitMs(kProbe.size(), 600));

    // This trial's own answer arrives alone, without the noise before it.
    QVERIFY(s.rig.DeliverBurst());
    QVERIFY(s.rig.FireTimer1());
    QCOMPARE(s.Take(), QStringList({"recv " + HexText(ModuleAnswer()) + " on 1 at 600",
                                    "end 1 600 ok", "allok"}));
}

void tst_cAutoComm::moduleAtAnyRate_isCreditedToTheTrialThatDrewIt_data() {
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("turnaround");
    // From a module that answers at once to one that takes nearly all the
    // think time the wait allows.
    for (int rate : kSearchRates)
        for (int turnaround : {0, 49})
            QTest::addRow("%d baud, %d ms", rate, turnaround) << rate << turnaround;
}

void tst_cAutoComm::moduleAtAnyRate_isCreditedToTheTrialThatDrewIt() {
    QFETCH(int, rate);
    QFETCH(int, turnaround);
    Search s;
    s.rig.lib.openable = {1};
    s.rig.modules = {{1, rate, ModuleAnswer(), turnaround}};
    s.engine.StartAutoDetect();
    // Sixty virtual seconds is more than enough for every trial up to the module's rate.
    s.rig.RunVirtual(60000);

    QStringList expected;
    for (int earlier : kSearchRates) {
        if (earlier == rate)
            break;
        expected << SilentTrials(1, {earlier});
    }
    expected << QStringLiteral("start 1 %1").arg(rate)
             << QStringLiteral("recv %1 on 1 at %2").arg(HexText(ModuleAnswer())).arg(rate)
             << QStringLiteral("end 1 %1 ok").arg(rate) << "allok";
    QCOMPARE(s.Take(), expected);
    QVERIFY(!s.rig.comm.PortOpen());
}

void tst_cAutoComm::throwingHandlerOfGuardedStep_doesNotStopTheTrial() {
    Search s;
    s.rig.lib.openable = {1};
    // Throws from a StartDetect handler; the probe must still be written and the wait timer left
    // running.
    QObject::connect(&s.engine, &cAutoComm::StartDetect,
                     [] { throw std::runtime_error("handler failed"); });
    s.engine.StartAutoDetect();
    QVERIFY(s.rig.FireTimer1());
    QCOMPARE(s.rig.lib.written, ToQByteArray(kProbe));
    QVERIFY(s.rig.Timer1.Enabled());
}

// Behind an adapter that hands back the probe, the probe's copy is no
// answer: a search finds the module at its own rate, or nothing at all.
void tst_cAutoComm::echoingAdapter_data() {
    QTest::addColumn<int>("moduleRate"); // 0: no module on the line
    QTest::newRow("echo alone") << 0;
    QTest::newRow("module at 300") << 300;
    QTest::newRow("module at 19200") << 19200;
}

void tst_cAutoComm::echoingAdapter() {
    QFETCH(int, moduleRate);
    Search s;
    s.rig.lib.openable = {1};
    // The rig hands back each probe byte for byte, as an echoing adapter would.
    s.rig.echo = true;
    // The owner's answer rule tells the copy from the answer.
    s.engine.SetTrialRule(
        [](const ByteArray& heard) { return FindAnswer(ProbeRequest(), heard, false, true); });
    if (moduleRate != 0)
        s.rig.modules = {{1, moduleRate, ModuleAnswer()}};
    s.engine.StartAutoDetect();
    s.rig.RunVirtual(120000);

    QStringList expected;
    for (int rate : kSearchRates) {
        if (rate == moduleRate) {
            // The received bytes are the probe's copy followed by the answer, reported together
            // and credited as ok.
            expected << QStringLiteral("start 1 %1").arg(rate)
                     << QStringLiteral("recv %1 %2 on 1 at %3")
                            .arg(HexText(kProbe), HexText(ModuleAnswer()))
                            .arg(rate)
                     << QStringLiteral("end 1 %1 ok").arg(rate) << "allok";
            break;
        }
        expected << SilentTrials(1, {rate});
    }
    // With no module, all eleven rates on COM1 time out, then ports 2 to 16 fail at 300 before
    // AllOK.
    if (moduleRate == 0) {
        for (int port = 2; port <= 16; ++port)
            expected << SilentTrials(port, {300});
        expected << "allok";
    }
    QCOMPARE(s.Take(), expected);
    QVERIFY(!s.rig.comm.PortOpen());
}

QTEST_GUILESS_MAIN(tst_cAutoComm)
#include "tst_cAutoComm.moc"
