// One request on the line at a time, and continuous reading through it, on
// the fake serial library: nothing sent while an answer is owed, every
// answered request filling its own field, the reply window, the poller.
#include "CycleRig.h"
#include "Poller.h"
#include "RegisterMap.h"
#include "RequestQueue.h"
#include "TestBytes.h"
#include "UiTimer.h"

#include <QtTest>
#include <map>

namespace {

struct RecordingView : RequestCycleView {
    QStringList monitor;
    std::map<Field, QString> fields;
    QStringList messages;

    void AppendMonitor(const QString& text) override { monitor << text; }
    void Show(Field field, const QString& text) {
        fields[field] = text;
        if (field == Field::Ch2Temperature)
            ch2Shown << text;
    }
    void BlankFields(const std::vector<Field>& blanks) override {
        for (const Field field : blanks)
            Show(field, BlankText(field));
    }
    void ApplyFieldUpdates(const std::vector<FieldUpdate>& batch) override {
        for (const FieldUpdate& update : batch)
            Show(update.field, FieldText(update));
    }
    QStringList ch2Shown; // every text channel 2's field was given
    void ShowMessage(const QString& text) override { messages << text; }
};

// The module's answers to the reads the tests send, with --no-drift values.
const std::map<QString, QString> kAnswers{
    {"00 03 00 28 00 01", "00 03 02 00 FD"},       // channel 1: 25.3
    {"00 03 00 29 00 01", "00 03 02 01 0C"},       // channel 2: 26.8
    {"00 03 00 28 00 02", "00 03 04 00 FD 01 0C"}, // both
    {"00 03 00 05 00 01", "00 03 02 01 3B"},       // module: 31.5
    {"00 03 01 F4 00 01", "00 03 02 00 0F"},       // offset 1: 1.5
};

QueuedRequest Button(RequestCode code) {
    return {code, FindReadRequest(code)->request, false};
}
QueuedRequest Poll(RequestCode code) {
    return {code, FindReadRequest(code)->request, true};
}

// The port object, cycle and queue on the fake library at 9600 Bd, with
// manual timers played as wall time by the virtual clock; the reply window
// fires only when a test says it has passed.
struct Rig : CycleRig<RecordingView> {
    UiTimer window{UiTimer::Mode::Manual};
    UiTimer interval{UiTimer::Mode::Manual};
    RequestQueue queue{cycle, window};
    QList<LinkOutcome> outcomes;
    QStringList sent;   // command texts, as they went out
    QStringList events; // "sent" and "done", as they came
    // Requests the module answers at once; the others it misses.
    bool answering = true;

    Rig() {
        QObject::connect(&queue, &RequestQueue::Finished,
                         [this](const QueuedRequest&, const LinkOutcome& o) {
                             outcomes << o;
                             events << "done";
                         });
        QObject::connect(&queue, &RequestQueue::Sent, [this](const QueuedRequest& r) {
            sent << r.request.CommandText();
            events << "sent";
        });
        lib.onWrite = [this](int, const QByteArray& frame) {
            const QString command = HexText(frame.left(frame.size() - 2));
            const auto answer = kAnswers.find(command);
            if (answering && answer != kAnswers.end())
                lib.Queue(Framed(answer->second));
        };
        QCOMPARE(comm.OpenComm(1, 9600), cComm::kOpened);
    }

    QString Field(::Field field) { return view.fields[field]; }
};

} // namespace

class TestRequestQueue : public QObject {
    Q_OBJECT
private slots:
    // Four read buttons clicked 0.2 s apart: each goes out once the answer
    // before it has come, and each fills its own field.
    void readsClickedApartEachFillTheirField() {
        Rig rig;
        for (const RequestCode code : {RequestCode::ReadCh1, RequestCode::ReadCh2,
                                       RequestCode::ReadOffsetCh1, RequestCode::ReadModuleTemp}) {
            rig.queue.Submit(Button(code));
            rig.Run(200);
        }
        QVERIFY(rig.queue.Waiting() > 0);
        rig.Run(3000);
        // Never a request sent while the one before still waited for its answer.
        QCOMPARE(rig.events,
                 (QStringList{"sent", "done", "sent", "done", "sent", "done", "sent", "done"}));
        QCOMPARE(rig.sent, (QStringList{"00 03 00 28 00 01", "00 03 00 29 00 01",
                                        "00 03 01 F4 00 01", "00 03 00 05 00 01"}));
        QCOMPARE(rig.Field(Field::Ch1Temperature), QStringLiteral("25.3"));
        QCOMPARE(rig.Field(Field::Ch2Temperature), QStringLiteral("26.8"));
        QCOMPARE(rig.Field(Field::Ch1Offset), QStringLiteral("1.5"));
        QCOMPARE(rig.Field(Field::ModuleTemperature), QStringLiteral("31.5"));
        QCOMPARE(rig.view.monitor.filter(QStringLiteral("接收")).size(), 4);
        QCOMPARE(rig.outcomes.size(), 4);
        for (const LinkOutcome& outcome : std::as_const(rig.outcomes))
            QCOMPARE(outcome.kind, LinkOutcome::Kind::Normal);
        QVERIFY(!rig.queue.Busy());
    }

    // A request already waiting is not queued again (the same as the one on
    // the line is: that one may go unanswered); a button goes before
    // continuous reading and takes its same read's place.
    void orderAndNoDoubles() {
        Rig rig;
        rig.answering = false;
        rig.queue.Submit(Poll(RequestCode::ReadBothTemps));
        rig.queue.Submit(Poll(RequestCode::ReadBothTemps));
        rig.queue.Submit(Poll(RequestCode::ReadModuleTemp));
        rig.queue.Submit(Button(RequestCode::ReadCh1));
        rig.queue.Submit(Button(RequestCode::ReadCh1));
        rig.queue.Submit(Button(RequestCode::ReadModuleTemp));
        rig.queue.Submit({RequestCode::Write, ModbusRequest::WriteOne(0x01F4, 0x000F), false});
        QCOMPARE(rig.queue.Waiting(), 4);
        // Each window that passes unanswered ends a request; the next, a
        // different one, waits out the late answer owed before it goes.
        for (int i = 0; i < 9; ++i)
            rig.window.Fire();
        QCOMPARE(rig.sent,
                 (QStringList{"00 03 00 28 00 02", "00 03 00 28 00 01", "00 03 00 05 00 01",
                              "00 06 01 F4 00 0F", "00 03 00 28 00 02"}));
        QCOMPARE(rig.lib.written.count(Framed("00 03 00 05 00 01")), 1);
        QCOMPARE(rig.lib.written.count(Framed("00 03 00 28 00 01")), 1);
    }

    // What ends a request when no answer does: the reply window.
    void theReplyWindow_data() {
        QTest::addColumn<QString>("line"); // what the line does after the request
        QTest::addColumn<int>("kind");
        QTest::newRow("silent") << "silent" << int(LinkOutcome::Kind::NoAnswer);
        QTest::newRow("only the copy") << "copy" << int(LinkOutcome::Kind::OnlyEcho);
        QTest::newRow("bytes without end") << "flood" << int(LinkOutcome::Kind::BadAnswer);
    }
    void theReplyWindow() {
        QFETCH(QString, line);
        QFETCH(int, kind);
        Rig rig;
        rig.answering = false;
        if (line == "copy")
            rig.lib.onWrite = [&](int, const QByteArray& frame) { rig.lib.Queue(frame); };
        rig.queue.Submit(Button(RequestCode::ReadCh1));
        rig.queue.Submit(Button(RequestCode::ReadCh2));
        for (int ms = 0; ms < 1500; ms += 50) {
            if (line == "flood")
                rig.lib.Queue(QByteArray(5, '\x55'));
            rig.Run(50);
        }
        QCOMPARE(rig.sent.size(), 1); // the window has not passed yet
        QVERIFY(rig.outcomes.isEmpty());
        // A flood keeps a reply arriving: the window stretches, then gives up.
        for (int i = 0; i < 4 && rig.outcomes.isEmpty(); ++i)
            rig.window.Fire();
        QCOMPARE(rig.outcomes.size(), 1);
        QCOMPARE(int(rig.outcomes[0].kind), kind);
        // The next, a different read, waits out the late answer still owed.
        QCOMPARE(rig.sent.size(), 1);
        rig.window.Fire();
        QCOMPARE(rig.sent.size(), 2);
        // What came is shown, none of it as an answer.
        for (const QString& entry : rig.view.monitor.filter(QStringLiteral("接收")))
            QVERIFY(entry.contains(QStringLiteral("(不是应答")));
    }

    void windowScalesWithTheLineRate() {
        // Never shorter than the time a normal answer takes to be checked.
        for (const int rate : {300, 600, 1200, 9600, 115200})
            QVERIFY(RequestQueue::ReplyWindowMs(rate) > Poller::RoundTripMs(rate));
        QVERIFY(RequestQueue::ReplyWindowMs(300) > RequestQueue::ReplyWindowMs(9600));
    }

    void clearForgetsEverything() {
        Rig rig;
        rig.queue.Submit(Button(RequestCode::ReadCh1));
        rig.queue.Submit(Button(RequestCode::ReadCh2));
        rig.queue.Clear();
        QVERIFY(!rig.queue.Busy());
        QCOMPARE(rig.queue.Waiting(), 0);
        QVERIFY(!rig.window.Enabled());
        rig.queue.Submit(Button(RequestCode::ReadModuleTemp));
        QCOMPARE(rig.sent.size(), 2);
    }

    // The port goes away: the request on the line gets its one outcome, the
    // ones waiting never go out; with nothing on the line, nothing ends.
    void lineLostEndsTheRequestOnTheLine() {
        Rig rig;
        rig.answering = false;
        rig.queue.Submit(Button(RequestCode::ReadCh1));
        rig.queue.Submit(Button(RequestCode::ReadCh2));
        QVERIFY(rig.queue.LineLost());
        QCOMPARE(rig.events, (QStringList{"sent", "done"}));
        QCOMPARE(rig.outcomes, QList<LinkOutcome>{LinkOutcome::Kind::PortLost});
        QVERIFY(!rig.queue.Busy());
        QCOMPARE(rig.queue.Waiting(), 0);
        QVERIFY(!rig.window.Enabled());
        QVERIFY(!rig.queue.LineLost());
        QCOMPARE(rig.events.size(), 2);
    }

    void pollerReadsBothChannelsAndTheModuleEveryFiveSeconds() {
        Rig rig;
        Poller poller(rig.queue, rig.interval, rig.ticks);
        QCOMPARE(poller.Start(1, 9600), 1);
        QVERIFY(rig.interval.Enabled());
        QCOMPARE(rig.interval.Interval(), 1000);
        for (int s = 1; s <= 10; ++s) {
            rig.Run(1000);
            rig.interval.Fire();
        }
        rig.Run(2000);
        QCOMPARE(rig.sent.count(QStringLiteral("00 03 00 28 00 02")), 11);
        QCOMPARE(rig.sent.count(QStringLiteral("00 03 00 05 00 01")), 3); // at 0, 5 and 10 s
        QCOMPARE(rig.Field(Field::Ch2Temperature), QStringLiteral("26.8"));
        QCOMPARE(rig.Field(Field::ModuleTemperature), QStringLiteral("31.5"));
        // Poll frames stay out of the monitor unless shown.
        QVERIFY(rig.view.monitor.isEmpty());
        poller.Stop();
        QVERIFY(!rig.interval.Enabled());
    }

    // Continuous reading keeps a field's value until the next answer
    // replaces it, so the value does not blink; a read without a usable
    // answer blanks it. A button's read blanks first, as ever.
    void pollsKeepTheirFieldsUntilAnswered() {
        Rig rig;
        for (int i = 0; i < 2; ++i) {
            rig.queue.Submit(Poll(RequestCode::ReadBothTemps));
            rig.Run(600);
        }
        QCOMPARE(rig.view.ch2Shown, (QStringList{"26.8", "26.8"}));
        rig.answering = false;
        rig.queue.Submit(Poll(RequestCode::ReadBothTemps));
        rig.Run(600);
        rig.window.Fire();
        QCOMPARE(rig.view.ch2Shown.mid(2), QStringList{" "});
        rig.answering = true;
        rig.queue.Submit(Button(RequestCode::ReadBothTemps));
        rig.Run(600);
        QCOMPARE(rig.view.ch2Shown.mid(3), (QStringList{" ", "26.8"}));
    }

    void pollerIntervalFitsARoundTrip_data() {
        QTest::addColumn<int>("wanted");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("used");
        QTest::newRow("1 s at 9600") << 1 << 9600 << 1;
        QTest::newRow("1 s at 1200") << 1 << 1200 << 1;
        QTest::newRow("1 s at 300") << 1 << 300 << 2;
        QTest::newRow("30 s at 300") << 30 << 300 << 30;
    }
    void pollerIntervalFitsARoundTrip() {
        QFETCH(int, wanted);
        QFETCH(int, rate);
        QFETCH(int, used);
        QCOMPARE(Poller::FittingIntervalS(wanted, rate), used);
    }
};

QTEST_GUILESS_MAIN(TestRequestQueue)
#include "tst_RequestQueue.moc"
