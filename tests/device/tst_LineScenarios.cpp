// The line engine's contract: one table of what the line does after a
// request, and how the request ends, under both ways of finishing it: the
// window's (silence, reply timer and reply window, through the module
// link) and qx57ctl's (at the first whole checked frame). Both front ends
// must give the same outcome for the same bytes.
#include "FakeSerialLibrary.h"
#include "LineEngine.h"
#include "ModuleLink.h"
#include "NoSearchView.h"
#include "RequestCycle.h"
#include "RequestQueue.h"
#include "TestBytes.h"
#include "UiTimer.h"
#include "VirtualClock.h"
#include "cComm.h"

#include <QtTest>
#include <functional>

namespace {

using Kind = LinkOutcome::Kind;

// 00 03 02 01 02 and its CRC: channel 1 at 25.8 degrees.
const QByteArray kAnswer = Framed("00 03 02 01 02");
const ModbusRequest kReadCh1 = FindReadRequest(RequestCode::ReadCh1)->request;
const ModbusRequest kReadStation = FindReadRequest(RequestCode::ReadStation)->request;

// What the line does once a request has gone out: bytes (or the device
// pulled out, for an empty chunk) that many ms after the write.
struct Step {
    int ms;
    QByteArray bytes;
};
using Script = std::function<std::vector<Step>(const QByteArray& request)>;

struct Scenario {
    const char* name;
    Script line;
    Kind kind;
    std::vector<FieldUpdate> values; // answered reads
    int exceptionCode = 0;
    // An earlier station read goes unanswered; its answer comes late, 1.5 s
    // after it, while the channel read waits to go out.
    bool lateAnswerOwed = false;
};

std::vector<Step> Just(std::vector<Step> steps) {
    return steps;
}

const std::vector<Scenario>& Scenarios() {
    const std::vector<FieldUpdate> ch1{{Field::Ch1Temperature, 258}};
    const auto at = [](int ms, QByteArray bytes) {
        return [ms, bytes](const QByteArray&) { return Just({{ms, bytes}}); };
    };
    QByteArray corrupted = kAnswer;
    corrupted[corrupted.size() - 1] = char(corrupted.back() ^ 0xFF);
    static const std::vector<Scenario> rows{
        {"answered", at(20, kAnswer), Kind::Normal, ch1},
        {"silent", [](const QByteArray&) { return Just({}); }, Kind::NoAnswer, {}},
        {"echo only",
         [](const QByteArray& r) {
             return Just({{5, r}});
         },
         Kind::OnlyEcho,
         {}},
        {"echo then answer",
         [](const QByteArray& r) {
             return Just({{5, r + kAnswer}});
         },
         Kind::Normal, ch1},
        {"echo, answer after it",
         [](const QByteArray& r) {
             return Just({{5, r}, {60, kAnswer}});
         },
         Kind::Normal, ch1},
        {"bad CRC", at(20, corrupted), Kind::BadCrc, {}},
        {"exception", at(20, Framed("00 83 02")), Kind::Refused, {}, 2},
        {"answer split in two, past the silence",
         [](const QByteArray&) {
             return Just({{20, kAnswer.left(3)}, {170, kAnswer.mid(3)}});
         },
         Kind::Normal, ch1},
        {"short answer", at(20, HexBytes("00 03 02 01")), Kind::BadCrc, {}},
        {"long answer: two registers for one",
         at(20, Framed("00 03 04 01 02 00 03")),
         Kind::Mismatch,
         {}},
        {"another station's answer", at(20, Framed("01 03 02 01 02")), Kind::Mismatch, {}},
        {"answer to another request", at(20, Framed("00 06 00 01 00 05")), Kind::Mismatch, {}},
        {"port lost mid-answer",
         [](const QByteArray&) {
             return Just({{20, kAnswer.left(3)}, {40, {}}});
         },
         Kind::PortLost,
         {}},
        {"late answer owed to an earlier request", at(20, kAnswer), Kind::Normal, ch1, 0, true},
    };
    return rows;
}

// The fake line at 9600 Bd: each request written gets the scenario's
// steps; the earlier station read's answer comes 1.5 s late.
struct Line {
    FakeSerialLibrary lib;
    VirtualClock ticks;

    explicit Line(const Scenario& scenario) {
        lib.openable = {1};
        lib.onWrite = [this, scenario](int, const QByteArray& frame) {
            if (frame == ToQByteArray(kReadStation.Frame())) {
                ticks.After(1500, [this] { lib.Queue(Framed("00 03 02 00 0C")); });
                return;
            }
            for (const Step& step : scenario.line(frame))
                ticks.After(static_cast<std::uint32_t>(step.ms), [this, step] {
                    if (step.bytes.isEmpty())
                        lib.Pull(1);
                    else
                        lib.Queue(step.bytes);
                });
        };
    }
};

// The window's way: the module link's queue, reply timer and reply window.
QList<LinkOutcome> UnderTheWindow(const Scenario& scenario) {
    Line line(scenario);
    UiTimer silence{UiTimer::Mode::Manual}, reply{UiTimer::Mode::Manual},
        window{UiTimer::Mode::Manual}, poll{UiTimer::Mode::Manual};
    NoSearchView view;
    ModuleLink link(line.lib, line.ticks, {silence, reply, window, poll}, view, view);
    for (UiTimer* timer : {&reply, &silence, &window})
        line.ticks.Play(*timer);
    // Every request ends through the queue, the one the port took with it too.
    QList<LinkOutcome> outcomes;
    QObject::connect(&link.Queue(), &RequestQueue::Finished,
                     [&](const QueuedRequest&, const LinkOutcome& o) { outcomes << o; });
    if (!link.Open(1, 9600))
        return {};
    if (scenario.lateAnswerOwed)
        link.Submit(RequestCode::ReadStation, kReadStation);
    link.Submit(RequestCode::ReadCh1, kReadCh1);
    line.ticks.Run(8000);
    return outcomes;
}

// qx57ctl's way: the engine alone, finishing at the first whole frame.
QList<LinkOutcome> AtTheFirstFrame(const Scenario& scenario) {
    Line line(scenario);
    UiTimer silence{UiTimer::Mode::Manual};
    cComm port(line.lib);
    port.InitObject(&silence);
    LineEngine engine(port, line.ticks, UiTimer::Mode::Manual);
    for (UiTimer* timer :
         {&silence, &engine.HoldTimer(), &engine.AnswerTimer(), &engine.GiveUpTimer()})
        line.ticks.Play(*timer);
    if (engine.Open(1, 9600) != LineEngine::OpenResult::Opened)
        return {};
    QList<LinkOutcome> outcomes;
    const auto ask = [&](const ModbusRequest& request) {
        bool done = false;
        engine.Start(request, [&](const LineAnswer& answer) {
            outcomes << answer.outcome;
            done = true;
        });
        line.ticks.RunUntil([&] { return done; }, 8000);
    };
    if (scenario.lateAnswerOwed)
        ask(kReadStation);
    ask(kReadCh1);
    line.ticks.Run(3000); // nothing more may end it
    return outcomes;
}

} // namespace

class TestLineScenarios : public QObject {
    Q_OBJECT
private slots:
    void outcomes_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("window");
        for (std::size_t i = 0; i < Scenarios().size(); ++i) {
            const QByteArray name(Scenarios()[i].name);
            QTest::newRow(("window: " + name).constData()) << int(i) << true;
            QTest::newRow(("first frame: " + name).constData()) << int(i) << false;
        }
    }
    void outcomes() {
        QFETCH(int, row);
        QFETCH(bool, window);
        const Scenario& scenario = Scenarios()[static_cast<std::size_t>(row)];
        const QList<LinkOutcome> outcomes =
            window ? UnderTheWindow(scenario) : AtTheFirstFrame(scenario);
        // The earlier read ends unanswered; its late answer ends nothing else.
        QCOMPARE(outcomes.size(), scenario.lateAnswerOwed ? 2 : 1);
        if (scenario.lateAnswerOwed)
            QCOMPARE(outcomes.front().kind, Kind::NoAnswer);
        const LinkOutcome& outcome = outcomes.back();
        QCOMPARE(outcome.kind, scenario.kind);
        QVERIFY(outcome.values == scenario.values);
        QCOMPARE(outcome.exceptionCode, scenario.exceptionCode);
    }
};

QTEST_GUILESS_MAIN(TestLineScenarios)
#include "tst_LineScenarios.moc"
