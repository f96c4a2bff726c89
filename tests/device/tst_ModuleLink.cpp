// The module link without a window: following the module to a baud rate it
// confirmed, on the fake serial library, where the module answers only at
// its own rate.
#include "FakeSerialLibrary.h"
#include "ModuleLink.h"
#include "NoSearchView.h"
#include "RequestQueue.h"
#include "TestBytes.h"
#include "UiTimer.h"
#include "VirtualClock.h"
#include "cComm.h"

#include <QtTest>

namespace {

// A fake module that answers only when the port's baud rate equals moduleRate. A read of register
// 3 answers with baudCode. A write to register 3 comes back as a copy, stores the value and moves
// the module to 19200 unless keepRate is set.
struct Rig {
    FakeSerialLibrary lib;
    VirtualClock ticks;
    UiTimer silence{UiTimer::Mode::Manual}, reply{UiTimer::Mode::Manual},
        window{UiTimer::Mode::Manual}, poll{UiTimer::Mode::Manual};
    NoSearchView view;
    ModuleLink link{lib, ticks, {silence, reply, window, poll}, view, view};
    int moduleRate = 9600;
    int baudCode = 5;
    bool keepRate = false; // stores a new code but goes on at the old rate

    Rig() {
        lib.openable = {1};
        // The virtual clock drives these timers, including the engine's hold, answer and give-up
        // timers; poll is not played.
        for (UiTimer* timer : {&reply, &silence, &window, &link.Engine().HoldTimer(),
                               &link.Engine().AnswerTimer(), &link.Engine().GiveUpTimer()})
            ticks.Play(*timer);
        lib.onWrite = [this](int port, const QByteArray& frame) {
            // A frame written at any rate but the module's gets no reply at all.
            if (lib.sio_getbaud(port) != moduleRate)
                return; // noise at another rate
            if (frame == Framed("00 03 00 03 00 01")) {
                // The code is padded to two hex digits: 5 gives "00 03 02 00 05" plus its CRC.
                lib.Queue(Framed(
                    QStringLiteral("00 03 02 00 %1").arg(baudCode, 2, 16, QLatin1Char('0'))));
            } else if (frame.startsWith(HexBytes("00 06 00 03"))) {
                lib.Queue(frame);
                // Index 5 is the low byte of the written value, so WriteBaudRequest(6) leaves
                // baudCode at 6.
                baudCode = frame.at(5);
                // The move always goes to 19200, whatever code was written.
                if (!keepRate)
                    moduleRate = 19200;
            }
        };
    }
};

} // namespace

class TestModuleLink : public QObject {
    Q_OBJECT
private slots:
    void followsAConfirmedRate_data() {
        QTest::addColumn<bool>("keepRate");
        QTest::addColumn<int>("how");
        QTest::addColumn<int>("lineRate");
        // When the module really switches, the link follows to 19200. When it only confirms, the
        // link reports the old rate and ends at 9600.
        QTest::newRow("the module switches") << false << int(RateFollow::AtNewRate) << 19200;
        QTest::newRow("it confirms but stays") << true << int(RateFollow::StillAtOldRate) << 9600;
    }
    void followsAConfirmedRate() {
        QFETCH(bool, keepRate);
        QFETCH(int, how);
        QFETCH(int, lineRate);
        Rig rig;
        rig.keepRate = keepRate;
        QVERIFY(rig.link.Open(1, 9600));
        QList<int> followed;
        connect(&rig.link, &ModuleLink::RateFollowed,
                [&](int result, int newRate, int oldRate, const QString&) {
                    followed << result << newRate << oldRate;
                });
        QList<LinkOutcome::Kind> ended;
        connect(&rig.link.Queue(), &RequestQueue::Finished,
                [&](const QueuedRequest&, const LinkOutcome& o) { ended << o.kind; });
        rig.link.Submit(RequestCode::Write, WriteBaudRequest(6)); // 19200
        // RateFollowed reports the result, then the new and old rates.
        rig.ticks.RunUntil([&] { return !followed.isEmpty(); }, 4000);
        QCOMPARE(followed, (QList<int>{how, 19200, 9600}));
        // Exactly one request ends through the queue during the follow: the write, as Normal.
        QCOMPARE(ended, QList<LinkOutcome::Kind>{LinkOutcome::Kind::Normal});
        QVERIFY(rig.link.Port().PortOpen());
        QCOMPARE(rig.link.Port().LineRate(), lineRate);
        // The next request goes out at the rate the module answers at.
        rig.link.Submit(RequestCode::ReadBaud, FindReadRequest(RequestCode::ReadBaud)->request);
        rig.ticks.RunUntil([&] { return ended.size() == 2; }, 2000);
        QCOMPARE(ended.back(), LinkOutcome::Kind::Normal);
    }
};

QTEST_GUILESS_MAIN(TestModuleLink)
#include "tst_ModuleLink.moc"
