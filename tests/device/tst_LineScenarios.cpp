// The line engine's contract: one table of what the line does after a
// request, and how the request ends, under both ways of finishing it: the
// window's (silence, reply timer and reply window, through the module
// link) and qx57ctl's (the moment the answer is whole). Both front ends
// must give the same outcome for the same bytes, and show the technician
// the same: the answer, and every byte skipped with why.
#include "AnswerText.h"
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
// Channel 1's offset to 1.5: answered by a copy of itself.
const ModbusRequest kWriteOffset = WriteOffsetRequest(1, 15);
const QByteArray kConfirmation = Framed("00 06 01 F4 00 0F");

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
    // What the monitor and the trace show of the bytes heard, one entry each.
    QStringList heard;
    AnswerFault fault = AnswerFault::None;
    int exceptionCode = 0;
    // An earlier station read goes unanswered; its answer comes late, 1.5 s
    // after it, while the channel read waits to go out.
    bool lateAnswerOwed = false;
    // The request is the offset write instead of the channel read.
    bool write = false;
};

std::vector<Step> Just(std::vector<Step> steps) {
    return steps;
}

QString Hex(const QByteArray& bytes) {
    return HexText(bytes);
}

const std::vector<Scenario>& Scenarios() {
    const std::vector<FieldUpdate> ch1{{Field::Ch1Temperature, 258}};
    const auto at = [](int ms, QByteArray bytes) {
        return [ms, bytes](const QByteArray&) { return Just({{ms, bytes}}); };
    };
    QByteArray corrupted = kAnswer;
    corrupted[corrupted.size() - 1] = char(corrupted.back() ^ 0xFF);
    const QByteArray noise = HexBytes("FF 00 FE");
    const QByteArray stray = Framed("01 03 02 01 02");
    QByteArray garbled = kConfirmation;
    garbled[5] = char(0x1F);
    const QByteArray differs = Framed("00 06 01 F4 00 10");
    const QString notAnswer = QStringLiteral(" (不是应答: ");
    static const std::vector<Scenario> rows{
        {"answered", at(20, kAnswer), Kind::Normal, ch1, {Hex(kAnswer)}},
        {"silent", [](const QByteArray&) { return Just({}); }, Kind::NoAnswer, {}, {}},
        {"noise before the answer",
         at(20, noise + kAnswer),
         Kind::Normal,
         ch1,
         {Hex(noise) + notAnswer + "无效字节)", Hex(kAnswer)}},
        {"noise, then the answer after a pause",
         [noise](const QByteArray&) {
             return Just({{5, noise}, {400, kAnswer}});
         },
         Kind::Normal,
         ch1,
         {Hex(noise) + notAnswer + "无效字节)", Hex(kAnswer)}},
        {"a duplicate answer",
         at(20, kAnswer + kAnswer),
         Kind::Normal,
         ch1,
         {Hex(kAnswer), Hex(kAnswer) + notAnswer + "不是本请求的应答)"}},
        {"a stray frame from another address before the answer",
         [stray](const QByteArray&) {
             return Just({{20, stray}, {30, kAnswer}});
         },
         Kind::Normal,
         ch1,
         {Hex(stray) + notAnswer + "站号 1 的帧)", Hex(kAnswer)}},
        {"echo only",
         [](const QByteArray& r) {
             return Just({{5, r}});
         },
         Kind::OnlyEcho,
         {},
         {Hex(Framed("00 03 00 28 00 01")) + notAnswer + "适配器回送的请求)"}},
        {"echo, answer after it",
         [](const QByteArray& r) {
             return Just({{5, r}, {60, kAnswer}});
         },
         Kind::Normal,
         ch1,
         {Hex(Framed("00 03 00 28 00 01")) + notAnswer + "适配器回送的请求)", Hex(kAnswer)}},
        {"bad CRC",
         at(20, corrupted),
         Kind::BadAnswer,
         {},
         {Hex(corrupted) + notAnswer + "无效字节)"},
         AnswerFault::Crc},
        {"exception",
         at(20, Framed("00 83 02")),
         Kind::Refused,
         {},
         {Hex(Framed("00 83 02"))},
         AnswerFault::None,
         2},
        {"a split answer, past the silence",
         [](const QByteArray&) {
             return Just({{20, kAnswer.left(3)}, {170, kAnswer.mid(3)}});
         },
         Kind::Normal,
         ch1,
         {Hex(kAnswer)}},
        {"short answer",
         at(20, HexBytes("00 03 02 01")),
         Kind::BadAnswer,
         {},
         {"00 03 02 01" + notAnswer + "无效字节)"},
         AnswerFault::Length},
        {"another station only",
         at(20, stray),
         Kind::BadAnswer,
         {},
         {Hex(stray) + notAnswer + "站号 1 的帧)"},
         AnswerFault::Address},
        {"port lost mid-answer",
         [](const QByteArray&) {
             return Just({{20, kAnswer.left(3)}, {40, {}}});
         },
         Kind::PortLost,
         {},
         {"00 03 02" + notAnswer + "无效字节)"}},
        {"late answer owed to an earlier request",
         at(20, kAnswer),
         Kind::Normal,
         ch1,
         {Hex(kAnswer)},
         AnswerFault::None,
         0,
         true},
        {"a write confirmed",
         at(20, kConfirmation),
         Kind::Normal,
         {},
         {Hex(kConfirmation)},
         AnswerFault::None,
         0,
         false,
         true},
        {"a garbled confirmation",
         at(20, garbled),
         Kind::Unconfirmed,
         {},
         {Hex(garbled) + notAnswer + "无效字节)"},
         AnswerFault::Crc,
         0,
         false,
         true},
        {"a confirmation that differs from what was sent",
         at(20, differs),
         Kind::Unconfirmed,
         {},
         {Hex(differs) + notAnswer + "不是本请求的应答)"},
         AnswerFault::Confirmation,
         0,
         false,
         true},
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

struct Seen {
    QList<LinkOutcome> outcomes;
    QStringList heard; // of the scenario's own request
};

const ModbusRequest& RequestOf(const Scenario& scenario) {
    return scenario.write ? kWriteOffset : kReadCh1;
}

// The window's way: the module link's queue, reply timer and reply window;
// what it heard as the monitor shows it.
Seen UnderTheWindow(const Scenario& scenario) {
    Line line(scenario);
    UiTimer silence{UiTimer::Mode::Manual}, reply{UiTimer::Mode::Manual},
        window{UiTimer::Mode::Manual}, poll{UiTimer::Mode::Manual};
    NoSearchView view;
    ModuleLink link(line.lib, line.ticks, {silence, reply, window, poll}, view, view);
    for (UiTimer* timer : {&reply, &silence, &window})
        line.ticks.Play(*timer);
    // Every request ends through the queue, the one the port took with it too.
    Seen seen;
    // The requests of the scenario, not the link's own read-back of a write
    // it did not see confirmed.
    QObject::connect(&link.Queue(), &RequestQueue::Finished,
                     [&](const QueuedRequest& r, const LinkOutcome& o) {
                         if (r.request == RequestOf(scenario) || r.request == kReadStation)
                             seen.outcomes << o;
                     });
    if (!link.Open(1, 9600))
        return {};
    if (scenario.lateAnswerOwed)
        link.Submit(RequestCode::ReadStation, kReadStation);
    link.Submit(scenario.write ? RequestCode::Write : RequestCode::ReadCh1, RequestOf(scenario));
    line.ticks.Run(8000);
    // The monitor from the scenario's own request on.
    const QString sent = QStringLiteral("发送: \r\n") + HexText(RequestOf(scenario).Frame());
    const qsizetype from = view.monitor.lastIndexOf(sent);
    for (qsizetype i = from + 1; from >= 0 && i < view.monitor.size(); ++i) {
        if (view.monitor[i].startsWith(QStringLiteral("发送: ")))
            break; // the link's own read-back of a write it did not see confirmed
        if (view.monitor[i].startsWith(QStringLiteral("接收: \r\n")))
            seen.heard << view.monitor[i].mid(6);
    }
    return seen;
}

// qx57ctl's way: the engine alone, finishing at the answer; what it heard
// as the trace shows it.
Seen AtTheAnswer(const Scenario& scenario) {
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
    Seen seen;
    QStringList heard;
    QObject::connect(&engine, &LineEngine::Heard, [&](const std::vector<HeardPiece>& pieces) {
        heard.clear();
        for (const HeardPiece& piece : pieces)
            heard << HeardText(piece, 0);
    });
    const auto ask = [&](const ModbusRequest& request) {
        bool done = false;
        heard.clear();
        engine.Start(request, [&](const LineAnswer& answer) {
            seen.outcomes << answer.outcome;
            done = true;
        });
        line.ticks.RunUntil([&] { return done; }, 8000);
    };
    if (scenario.lateAnswerOwed)
        ask(kReadStation);
    ask(RequestOf(scenario));
    seen.heard = heard;
    line.ticks.Run(3000); // nothing more may end it
    return seen;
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
            QTest::newRow(("at the answer: " + name).constData()) << int(i) << false;
        }
    }
    void outcomes() {
        QFETCH(int, row);
        QFETCH(bool, window);
        const Scenario& scenario = Scenarios()[static_cast<std::size_t>(row)];
        const Seen seen = window ? UnderTheWindow(scenario) : AtTheAnswer(scenario);
        const QList<LinkOutcome>& outcomes = seen.outcomes;
        // The earlier read ends unanswered; its late answer ends nothing else.
        QCOMPARE(outcomes.size(), scenario.lateAnswerOwed ? 2 : 1);
        if (scenario.lateAnswerOwed)
            QCOMPARE(outcomes.front().kind, Kind::NoAnswer);
        const LinkOutcome& outcome = outcomes.back();
        QCOMPARE(outcome.kind, scenario.kind);
        QVERIFY(outcome.values == scenario.values);
        QCOMPARE(outcome.exceptionCode, scenario.exceptionCode);
        QCOMPARE(outcome.fault, scenario.fault);
        QCOMPARE(seen.heard, scenario.heard);
    }
};

QTEST_GUILESS_MAIN(TestLineScenarios)
#include "tst_LineScenarios.moc"
