/*
 * Drives cComm through a scripted FakeSerialLibrary that records each call as text, so each test
 * can check both the return values and the exact calls in their order. Rig wires one object to a
 * manual UiTimer that a VirtualClock fires, which lets the tests advance time in whole
 * milliseconds and watch when OnComm marks the end of a burst. Bytes announced by the fake's
 * ReadyRead news are read into the object's buffer at once. The silence timer then decides when a
 * burst is complete, and GetData hands out everything gathered since the last fetch.
 */
#include "FakeSerialLibrary.h"
#include "LineSettings.h"
#include "TestBytes.h"
#include "UiTimer.h"
#include "VirtualClock.h"
#include "cComm.h"

#include <QSignalSpy>
#include <QTest>
#include <limits>
#include <memory>

namespace {

// A port object on the scripted library, its silence timer played by the
// virtual clock.
struct Rig {
    FakeSerialLibrary lib;
    VirtualClock clock;
    UiTimer timer{UiTimer::Mode::Manual};
    // Held by pointer so a test can destroy the object early with reset() while the library and
    // timer it used live on.
    std::unique_ptr<cComm> comm;
    // Created after comm because the spy needs the object's address; it counts OnComm signals, one
    // per finished burst.
    std::unique_ptr<QSignalSpy> bursts;

    Rig() {
        // Only ports 1, 2 and 7 open; any other number, such as 5 in the rows below, fails at
        // sio_open.
        lib.openable = {1, 2, 7};
        comm = std::make_unique<cComm>(lib);
        comm->InitObject(&timer);
        // From here clock.Run advances this timer, so the silence gap passes in virtual
        // milliseconds.
        clock.Play(timer);
        bursts = std::make_unique<QSignalSpy>(comm.get(), &cComm::OnComm);
    }
    // Bytes arrive `ms` from now.
    void ArriveAfter(std::uint32_t ms, const QByteArray& bytes) {
        // The lambda copies the bytes so they outlive the caller; Queue both stores them and
        // raises the news, unlike a push onto incoming, which leaves them unannounced.
        clock.After(ms, [this, bytes] { lib.Queue(bytes); });
    }
    int Bursts() const { return static_cast<int>(bursts->count()); }
};

} // namespace

// QtTest runs each private slot as one test; a slot ending in _data fills the rows that its
// namesake reads with QFETCH.
class TestCComm : public QObject {
    Q_OBJECT
private slots:
    void initObjectStopsTimerAtGapTime();
    void openCommResults_data();
    void openCommResults();
    void openWhileOpenChangesNothing();
    void openFailureNoticeNamesWhatAPersonCanActOn();
    void unknownBaudStillTakesThePortNumber();
    void openAt9600CallsTheLibraryExactly();
    void sendDataWriteTimeout_data();
    void sendDataWriteTimeout();
    void sendDataRestoresWhateverWasSet();
    void baudQueryOfZeroOrLess_data();
    void baudQueryOfZeroOrLess();
    void burstEndsAfterExactly100msOfSilence_data();
    void burstEndsAfterExactly100msOfSilence();
    void bytesCloserThanGapFormOneBurst();
    void silenceTimerRunsOnlyWhileABurstIsPending();
    void closeDoesNotCancelPendingBurst();
    void newsOfAnotherPortReadsNothing();
    void getDataRules();
    void bytesWaitingAtOpenAreRead();
    void unfetchedBytesSurviveCloseAndReopen();
    void overflowKeepsWhatFitsAndDropsTheRest();
    void discardInputDropsPendingBytesAndBurst();
    void comPortListTriesOneToHundred();
    void destructionStopsTimerAndClosesPort();
    void deviceGoneClosesThePort_data();
    void deviceGoneClosesThePort();
    void sendDataTellsWhetherTheFrameWentOut();
};

// InitObject takes over a timer left running at 300 ms: it stops it and sets the 100 ms silence
// gap without a single library call.
void TestCComm::initObjectStopsTimerAtGapTime() {
    FakeSerialLibrary lib;
    UiTimer timer(UiTimer::Mode::Manual);
    timer.SetInterval(300);
    timer.SetEnabled(true);
    cComm comm(lib);
    comm.InitObject(&timer);
    QVERIFY(!timer.Enabled());
    QCOMPARE(timer.Interval(), 100);
    QVERIFY(lib.calls.isEmpty());
}

// Results as the rows expect them: 0 opened, 1 the library or a set-up step failed, 3 a rate
// outside the module's table, 4 port held by another program, 5 rate refused by the driver; 2,
// already open, is tested separately.
void TestCComm::openCommResults_data() {
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("failingStep");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("lastCall");

    QTest::newRow("opened") << 1 << 9600 << "" << 0 << "sio_SetWriteTimeouts(1,100)";
    QTest::newRow("library cannot open") << 5 << 9600 << "" << 1 << "sio_close(5)";
    // Each set-up step after sio_open fails in turn; the object must then close port 2 again, so
    // sio_close(2) is the last call.
    for (const char* step : {"ioctl", "flowctrl", "DTR", "RTS", "getbaud"})
        QTest::addRow("set-up fails at %s", step) << 2 << 19200 << step << 1 << "sio_close(2)";
    // A rate outside the table is refused before the library is touched, so no call at all is
    // recorded.
    QTest::newRow("43000 not in table") << 1 << 43000 << "" << 3 << "";
    QTest::newRow("56000, a custom rate") << 1 << 56000 << "" << 0 << "sio_SetWriteTimeouts(1,100)";
    QTest::newRow("held by another program") << 2 << 9600 << "busy" << 4 << "sio_close(2)";
    QTest::newRow("rate refused by the driver") << 2 << 56000 << "refused" << 5 << "sio_close(2)";
}

void TestCComm::openCommResults() {
    QFETCH(int, port);
    QFETCH(int, baud);
    QFETCH(QString, failingStep);
    QFETCH(int, result);
    QFETCH(QString, lastCall);
    Rig rig;
    rig.lib.ioctlResult = failingStep == "ioctl" ? -1 : 0;
    rig.lib.flowResult = failingStep == "flowctrl" ? -1 : 0;
    rig.lib.dtrResult = failingStep == "DTR" ? -1 : 0;
    rig.lib.rtsResult = failingStep == "RTS" ? -1 : 0;
    // An answer of 0 makes the rate query fail, as baudQueryOfZeroOrLess shows for any answer of
    // zero or less; the other rows keep a working query.
    rig.lib.getbaudOverride = failingStep == "getbaud" ? 0 : -1;
    if (failingStep == "busy")
        rig.lib.busy[port] = 4242;
    if (failingStep == "refused")
        rig.lib.refusedRates = {baud};

    QCOMPARE(rig.comm->OpenComm(port, baud), result);

    // A failed open leaves neither the object nor the fake holding the port.
    QCOMPARE(rig.comm->PortOpen(), result == 0);
    QCOMPARE(rig.lib.IsOpen(port), result == 0);
    // Nothing has arrived: nothing ticks, open or not.
    QVERIFY(!rig.timer.Enabled());
    QCOMPARE(rig.timer.Interval(), 100);
    // An empty lastCall marks the one row where no library call may happen.
    if (lastCall.isEmpty())
        QVERIFY2(rig.lib.calls.isEmpty(), qPrintable(rig.lib.calls.join(' ')));
    else
        QCOMPARE(rig.lib.calls.last(), lastCall);
}

void TestCComm::openWhileOpenChangesNothing() {
    Rig rig;
    QCOMPARE(rig.comm->OpenComm(1, 9600), 0);
    // Clearing the calls shows that the second open reaches the library not at all; it answers 2
    // and keeps port 1.
    rig.lib.ClearCalls();
    QCOMPARE(rig.comm->OpenComm(2, 19200), 2);
    QVERIFY(rig.lib.calls.isEmpty());
    QVERIFY(rig.comm->PortOpen());
    // Still port 1 at 9600: a send goes there with the 9600 timeout.
    rig.comm->SendData({0x01});
    // The write goes to port 1, not 2, so the first open still holds.
    QCOMPARE(rig.lib.calls.filter("sio_write").join(' '), QString("sio_write(1,1)"));
    QCOMPARE(rig.lib.calls.filter("sio_SetWriteTimeouts").first(),
             QString("sio_SetWriteTimeouts(1,512)"));
}

void TestCComm::openFailureNoticeNamesWhatAPersonCanActOn() {
    Rig rig;
    rig.lib.busy[2] = 4242;
    rig.lib.refusedRates = {56000};
    const std::pair<std::pair<int, int>, QString> cases[] = {
        {{2, 9600}, "串口 /dev/fake2 已被其他程序占用 (PID 4242)"},
        {{1, 56000}, "串口 /dev/fake1 不支持波特率 56000: " + FakeSerialLibrary::RefusedText()},
        {{5, 9600}, ""},  // no such port: nothing to name
        {{1, 43000}, ""}, // the module's own list refuses it, silently
        {{1, 9600}, ""},
    };
    // CloseComm after every case keeps each open independent of the one before; the empty notices
    // for port 5 and for 43000 show that a failure with nothing to name does not keep the previous
    // notice.
    for (const auto& [open, notice] : cases) {
        rig.comm->OpenComm(open.first, open.second);
        QCOMPARE(rig.comm->OpenFailureNotice(), notice);
        rig.comm->CloseComm();
    }
}

void TestCComm::unknownBaudStillTakesThePortNumber() {
    Rig rig;
    // Though 43000 is refused with 3 before any library call, the port number is kept: the later
    // CloseComm still closes port 7, and that is the only call recorded.
    QCOMPARE(rig.comm->OpenComm(7, 43000), 3);
    rig.comm->CloseComm();
    QCOMPARE(rig.lib.calls, QStringList{"sio_close(7)"});
    QVERIFY(!rig.comm->PortOpen());
}

void TestCComm::openAt9600CallsTheLibraryExactly() {
    Rig rig;
    QCOMPARE(rig.comm->OpenComm(1, 9600), 0);
    // Order is checked too: sio_open, then the set-up steps, the rate query and finally the 100 ms
    // write timeout.
    QCOMPARE(rig.lib.calls,
             (QStringList{"sio_open(1)", "sio_ioctl(1,12,3)", "sio_flowctrl(1,0)", "sio_DTR(1,1)",
                          "sio_RTS(1,1)", "sio_getbaud(1)", "sio_SetWriteTimeouts(1,100)"}));
}

void TestCComm::sendDataWriteTimeout_data() {
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("timeout");
    // 1000 / rate ms per bit (at least 1) times 512, rounded half to even.
    QTest::newRow("50") << 50 << 10240;
    // 75 baud: 1000 / 75 = 13.33 ms per bit, times 512 gives 6826.67, which rounds to 6827.
    QTest::newRow("75") << 75 << 6827;
    // 110 baud: 512000 / 110 = 4654.55, which rounds to 4655.
    QTest::newRow("110") << 110 << 4655;
    QTest::newRow("134") << 134 << 3821;
    QTest::newRow("150") << 150 << 3413;
    QTest::newRow("300") << 300 << 1707;
    QTest::newRow("600") << 600 << 853;
    // 1200 baud gives 0.83 ms per bit, raised to 1, so 512; every faster rate ends at 512 as well.
    QTest::newRow("1200") << 1200 << 512;
    QTest::newRow("9600") << 9600 << 512;
    QTest::newRow("921600") << 921600 << 512;
}

void TestCComm::sendDataWriteTimeout() {
    QFETCH(int, baud);
    QFETCH(int, timeout);
    Rig rig;
    QCOMPARE(rig.comm->OpenComm(2, baud), 0);
    // The open itself sets 100 ms at every rate, even 50 baud (3 x 20 raised to 100).
    QCOMPARE(rig.lib.calls.last(), QString("sio_SetWriteTimeouts(2,100)"));
    rig.lib.ClearCalls();
    QSignalSpy sent(rig.comm.get(), &cComm::OnSend);
    const ByteArray frame = {0x00, 0x03, 0x00, 0x28, 0x00, 0x01, 0x05, 0xD3};

    rig.comm->SendData(frame);

    // SendData reads the current timeout and the rate, sets the per-frame timeout, writes all 8
    // bytes, then puts back the value it read.
    QCOMPARE(rig.lib.calls, (QStringList{"sio_GetWriteTimeouts(2)", "sio_getbaud(2)",
                                         QString("sio_SetWriteTimeouts(2,%1)").arg(timeout),
                                         "sio_write(2,8)", "sio_SetWriteTimeouts(2,100)"}));
    QCOMPARE(ToBytes(rig.lib.written), frame);
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent.first().first().value<ByteArray>(), frame);
}

void TestCComm::sendDataRestoresWhateverWasSet() {
    Rig rig;
    QCOMPARE(rig.comm->OpenComm(1, 9600), 0);
    // A timeout set behind the object's back is what gets restored, not the 100 ms that the open
    // set.
    rig.lib.writeTimeout = 777;
    rig.comm->SendData({0xAA});
    QCOMPARE(rig.lib.calls.last(), QString("sio_SetWriteTimeouts(1,777)"));
    QCOMPARE(rig.lib.writeTimeout, 777);
}

void TestCComm::baudQueryOfZeroOrLess_data() {
    QTest::addColumn<int>("answer");
    QTest::newRow("0") << 0;
    QTest::newRow("-1") << -1;
    QTest::newRow("INT_MIN") << std::numeric_limits<int>::min();
}

void TestCComm::baudQueryOfZeroOrLess() {
    QFETCH(int, answer);
    // Only the rate answer is overridden; calling the base first keeps sio_getbaud among the
    // recorded calls.
    struct FixedBaudLibrary : FakeSerialLibrary {
        int answer = 0;
        int sio_getbaud(int port) override {
            FakeSerialLibrary::sio_getbaud(port);
            return answer;
        }
    } lib;
    lib.answer = answer;
    lib.openable = {1};
    UiTimer timer(UiTimer::Mode::Manual);
    cComm comm(lib);
    comm.InitObject(&timer);

    // No timeout can be derived from the rate: the set-up fails.
    QCOMPARE(comm.OpenComm(1, 9600), 1);
    QVERIFY(!lib.IsOpen(1));
    QVERIFY(lib.calls.filter("SetWriteTimeouts").isEmpty());

    // SendData does not check PortOpen; the layer refuses the write on the
    // closed port, and nothing goes out.
    QVERIFY(!comm.SendData({0x01, 0x02}));
    // The write is still attempted on port 1 with both bytes, yet the fake sends nothing out.
    QCOMPARE(lib.calls.filter("sio_write"), QStringList{"sio_write(1,2)"});
    QVERIFY(lib.written.isEmpty());
}

void TestCComm::burstEndsAfterExactly100msOfSilence_data() {
    QTest::addColumn<std::uint32_t>("start");
    QTest::newRow("mid-range") << 1000u;
    // Starting 61 ms before the 32-bit tick counter wraps puts the end of silence 39 ticks past
    // zero, so the 100 ms must be measured across the wrap.
    QTest::newRow("the tick counter wraps 61 ms in") << 0xFFFFFFFFu - 60;
}

void TestCComm::burstEndsAfterExactly100msOfSilence() {
    QFETCH(std::uint32_t, start);
    Rig rig;
    rig.clock.now = start;
    QCOMPARE(rig.comm->OpenComm(1, 9600), 0);
    rig.lib.Queue(QByteArray("\x00\x03", 2));
    QCOMPARE(rig.comm->DataLen(), 2); // read on the news, at once
    // 99 ms of silence is not yet a burst; the 100th ms ends it exactly once, and 5000 ms more
    // bring no repeat.
    rig.clock.Run(99);
    QCOMPARE(rig.Bursts(), 0);
    rig.clock.Run(1);
    QCOMPARE(rig.Bursts(), 1);
    rig.clock.Run(5000);
    QCOMPARE(rig.Bursts(), 1);
    QCOMPARE(rig.comm->GetData(), (ByteArray{0x00, 0x03}));
}

void TestCComm::bytesCloserThanGapFormOneBurst() {
    Rig rig;
    QCOMPARE(rig.comm->OpenComm(1, 9600), 0);
    rig.lib.Queue("A");
    rig.ArriveAfter(99, "B"); // each byte restarts the silence
    rig.ArriveAfter(198, "C");
    // 297 ms is 99 ms after C, one short of the gap.
    rig.clock.Run(297);
    QCOMPARE(rig.Bursts(), 0);
    rig.clock.Run(1); // 100 ms after C
    QCOMPARE(rig.Bursts(), 1);
    rig.ArriveAfter(1, "D"); // a later byte starts a new burst
    // D lands 1 ms after the first burst; 101 ms covers that 1 ms and its 100 ms of silence.
    rig.clock.Run(101);
    QCOMPARE(rig.Bursts(), 2);
    // Two bursts without a fetch in between come out together, older first.
    QCOMPARE(rig.comm->GetData(), ToBytes("ABCD"));
}

void TestCComm::silenceTimerRunsOnlyWhileABurstIsPending() {
    Rig rig;
    QCOMPARE(rig.comm->OpenComm(1, 9600), 0);
    QVERIFY(!rig.timer.Enabled());
    rig.lib.Queue("x");
    // Arrival alone enables the timer; the burst that ends at 100 ms disables it again.
    QVERIFY(rig.timer.Enabled());
    rig.clock.Run(100);
    QCOMPARE(rig.Bursts(), 1);
    QVERIFY(!rig.timer.Enabled());
    // News that brings nothing (the layer may raise it so) starts nothing.
    emit rig.lib.ReadyRead(1);
    QVERIFY(!rig.timer.Enabled());
    rig.comm->CloseComm();
    // After CloseComm, new bytes are neither read nor timed.
    rig.lib.Queue("y");
    QVERIFY(!rig.timer.Enabled());
}

void TestCComm::closeDoesNotCancelPendingBurst() {
    Rig rig;
    QCOMPARE(rig.comm->OpenComm(1, 9600), 0);
    rig.lib.Queue("xy");
    // Closing at 50 ms, halfway through the gap, still lets the burst end at 100 ms with the bytes
    // read before the close.
    rig.clock.Run(50);
    rig.comm->CloseComm();
    rig.lib.Queue("lost"); // the port is closed: nothing is read
    rig.clock.Run(50);
    QCOMPARE(rig.Bursts(), 1);
    QVERIFY(!rig.timer.Enabled());
    QCOMPARE(rig.comm->GetData(), ToBytes("xy"));
}

void TestCComm::newsOfAnotherPortReadsNothing() {
    Rig rig;
    QCOMPARE(rig.comm->OpenComm(1, 9600), 0);
    rig.lib.incoming.push_back("xy"); // lying in the system, unannounced
    // News for port 2 reads nothing while port 1 is the open port; the bytes wait for news for
    // port 1.
    emit rig.lib.ReadyRead(2);
    QCOMPARE(rig.comm->DataLen(), 0);
    emit rig.lib.ReadyRead(1);
    QCOMPARE(rig.comm->DataLen(), 2);
}

void TestCComm::getDataRules() {
    Rig rig;
    // Nothing ever arrived: one zero byte.
    QCOMPARE(rig.comm->GetData(), ByteArray{0x00});
    // DataLen stays 0 although GetData returned a byte.
    QCOMPARE(rig.comm->DataLen(), 0);
    QCOMPARE(rig.comm->OpenComm(1, 9600), 0);
    rig.lib.Queue("\x11\x22\x33");
    QCOMPARE(rig.comm->DataLen(), 3);
    QCOMPARE(rig.comm->GetData(), (ByteArray{0x11, 0x22, 0x33}));
    QCOMPARE(rig.comm->DataLen(), 0);
    // Nothing new: the byte left at index 0.
    QCOMPARE(rig.comm->GetData(), ByteArray{0x11});
    rig.lib.Queue("\x44");
    // A fetch resets the write position, so the next byte goes to index 0 and overwrites 0x11.
    QCOMPARE(rig.comm->GetData(), ByteArray{0x44});
}

void TestCComm::bytesWaitingAtOpenAreRead() {
    Rig rig;
    rig.lib.incoming.push_back("early"); // came before the open, unannounced since
    QCOMPARE(rig.comm->OpenComm(1, 9600), 0);
    // OpenComm reads the five bytes already waiting and starts the silence, so they come out as
    // one burst 100 ms later.
    QCOMPARE(rig.comm->DataLen(), 5);
    rig.clock.Run(100);
    QCOMPARE(rig.Bursts(), 1);
}

void TestCComm::unfetchedBytesSurviveCloseAndReopen() {
    Rig rig;
    QCOMPARE(rig.comm->OpenComm(1, 9600), 0);
    rig.lib.Queue("old");
    rig.comm->CloseComm();
    QCOMPARE(rig.comm->OpenComm(2, 19200), 0);
    // Neither CloseComm nor the new open clears the buffer; the 3 old bytes are still counted on
    // port 2 and come out ahead of the new ones.
    QCOMPARE(rig.comm->DataLen(), 3);
    rig.lib.Queue("new");
    QCOMPARE(rig.comm->GetData(), ToBytes("oldnew"));
}

void TestCComm::overflowKeepsWhatFitsAndDropsTheRest() {
    Rig rig;
    QCOMPARE(rig.comm->OpenComm(1, 9600), 0);
    QByteArray flood(25000, '\0');
    // Values cycle through 0..250, and 251 does not divide 1024, so each 1024-byte read starts at
    // a different value; a piece kept twice or out of order would fail the compare.
    for (int i = 0; i < flood.size(); ++i)
        flood[i] = static_cast<char>(i % 251);
    // One piece of news; the fake hands out at most 1024 bytes per read.
    rig.lib.Queue(flood);
    QVERIFY(rig.lib.incoming.empty());
    // The whole flood is drained from the system, yet only the first 20480 bytes are kept; the
    // rest are dropped, not left for later.
    QCOMPARE(rig.comm->DataLen(), 20480);
    rig.clock.Run(100);
    QCOMPARE(rig.Bursts(), 1);
    QCOMPARE(rig.comm->GetData(), ToBytes(flood.left(20480)));
    // The buffer is usable again from its start.
    rig.lib.Queue("ok");
    QCOMPARE(rig.comm->GetData(), ToBytes("ok"));
}

void TestCComm::discardInputDropsPendingBytesAndBurst() {
    Rig rig;
    QCOMPARE(rig.comm->OpenComm(1, 9600), 0);
    rig.lib.Queue("stale");
    // A backlog the system holds and has not announced yet.
    for (int i = 0; i < 200; ++i)
        rig.lib.incoming.push_back(QByteArray(cComm::kReadBuffSize, 'x'));
    // The count covers the 5 stale bytes already in the buffer plus the whole backlog, all
    // reported as dropped.
    QCOMPARE(rig.comm->DiscardInput(), 5 + 200 * cComm::kReadBuffSize);
    QCOMPARE(rig.comm->DataLen(), 0);
    QVERIFY(rig.lib.incoming.empty());
    QVERIFY(!rig.timer.Enabled());
    // 500 ms on the clock shows that the dropped burst never ends in an OnComm.
    rig.clock.Run(500);
    QCOMPARE(rig.Bursts(), 0);
    rig.lib.Queue("reply");
    QCOMPARE(rig.comm->GetData(), ToBytes("reply"));
}

void TestCComm::comPortListTriesOneToHundred() {
    Rig rig;
    // 101 and 250 could be opened but lie past the range tried.
    rig.lib.openable = {3, 42, 100, 101, 250};
    // The list starts with three stale 9s and comes back with exactly 100 entries, with zeros
    // after the ports found.
    std::vector<std::int32_t> list = {9, 9, 9};
    QCOMPARE(rig.comm->GetComPortList(list), 3);
    std::vector<std::int32_t> expected(100, 0);
    expected[0] = 3;
    expected[1] = 42;
    expected[2] = 100;
    QCOMPARE(list, expected);
    // Every number tried is closed again; none above 100 is tried.
    QCOMPARE(rig.lib.calls.filter("sio_open").size(), 100);
    QCOMPARE(rig.lib.calls.filter("sio_close").size(), 100);
    QVERIFY(!rig.lib.calls.contains("sio_open(101)"));
    for (int port : {3, 42, 100})
        QVERIFY(!rig.lib.IsOpen(port));

    // A port another program holds is listed, to be opened once it lets go.
    rig.lib.busy[7] = 4242;
    // Port 7 is openable but held by another program; it still counts, in ascending place, and is
    // named by PortsBusy.
    QCOMPARE(rig.comm->GetComPortList(list), 4);
    QCOMPARE(std::vector<std::int32_t>(list.begin(), list.begin() + 4),
             (std::vector<std::int32_t>{3, 7, 42, 100}));
    QCOMPARE(rig.comm->PortsBusy(), std::vector<std::int32_t>{7});
    QCOMPARE(rig.comm->BusyNotice(7), QString("串口 /dev/fake7 已被其他程序占用 (PID 4242)"));
    rig.lib.busy.clear();

    rig.lib.openable.clear();
    // With nothing openable the result is 0 and all 100 entries are zero, which wipes the ports of
    // the earlier scan.
    QCOMPARE(rig.comm->GetComPortList(list), 0);
    QCOMPARE(list, std::vector<std::int32_t>(100, 0));
}

void TestCComm::destructionStopsTimerAndClosesPort() {
    Rig rig;
    QCOMPARE(rig.comm->OpenComm(2, 9600), 0);
    rig.lib.Queue("pending");
    // Clearing the calls leaves the close done by destruction as the only call.
    rig.lib.ClearCalls();
    rig.comm.reset();
    QVERIFY(!rig.timer.Enabled());
    QCOMPARE(rig.lib.calls, QStringList{"sio_close(2)"});
    QVERIFY(!rig.lib.IsOpen(2));
    // The owner's timer and the library outlive the object: nothing may reach it.
    rig.timer.Fire();
    emit rig.lib.ReadyRead(2);
}

void TestCComm::deviceGoneClosesThePort_data() {
    QTest::addColumn<QString>("noticedBy");
    QTest::newRow("the layer's news") << "news";
    QTest::newRow("a write") << "send";
    QTest::newRow("dropping input") << "discard";
}

void TestCComm::deviceGoneClosesThePort() {
    QFETCH(QString, noticedBy);
    Rig rig;
    QSignalSpy lost(rig.comm.get(), &cComm::OnPortGone);
    QCOMPARE(rig.comm->OpenComm(2, 9600), cComm::kOpened);
    if (noticedBy == "news") {
        // Pull takes port 2 away and is noticed through the layer's news; the other rows mark the
        // port gone and let a write or an input drop find out.
        rig.lib.Pull(2);
    } else {
        rig.lib.gone = {2};
        if (noticedBy == "send")
            QVERIFY(!rig.comm->SendData(ToBytes("probe")));
        else
            rig.comm->DiscardInput();
    }

    QCOMPARE(lost.count(), 1);
    QVERIFY(!rig.comm->PortOpen());
    QVERIFY(!rig.lib.IsOpen(2));
    // LastError holds the library's text for a vanished device.
    QCOMPARE(rig.comm->LastError(), FakeSerialLibrary::GoneText());
    // Closed, it is not reported again, and nothing ticks.
    emit rig.lib.ReadyRead(2);
    QVERIFY(!rig.comm->SendData(ToBytes("probe")));
    QCOMPARE(lost.count(), 1);
    QVERIFY(!rig.timer.Enabled());

    // Plugged in again at the same place.
    QCOMPARE(rig.comm->OpenComm(2, 9600), cComm::kOpenFailed);
    rig.lib.gone.clear();
    QCOMPARE(rig.comm->OpenComm(2, 9600), cComm::kOpened);
    QVERIFY(rig.comm->LastError().isEmpty());
    rig.lib.Queue("ok");
    QCOMPARE(rig.comm->GetData(), ToBytes("ok"));
}

void TestCComm::sendDataTellsWhetherTheFrameWentOut() {
    Rig rig;
    QSignalSpy lost(rig.comm.get(), &cComm::OnPortGone);
    QCOMPARE(rig.comm->OpenComm(1, 9600), cComm::kOpened);
    QVERIFY(rig.comm->SendData(ToBytes("frame")));
    // 3 of 5 bytes: a short write counts as a failure, just like a refusal.
    rig.lib.writeResult = 3; // the write timed out part way
    QVERIFY(!rig.comm->SendData(ToBytes("frame")));
    rig.lib.writeResult = -3; // refused
    QVERIFY(!rig.comm->SendData(ToBytes("frame")));
    // A write that fails leaves an open port open.
    QVERIFY(rig.comm->PortOpen());
    QCOMPARE(lost.count(), 0);
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestCComm)
#include "tst_cComm.moc"
