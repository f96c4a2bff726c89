// A wiring check run from the terminal on a clock the test moves: the pace
// of the readings, the end the check comes to (a minute of readings in no
// time), and the ways a run ends early.

#include "PolarityCheck.h"
#include "ShortCheck.h"
#include "WiringRun.h"

#include <QtTest>
#include <vector>

namespace {

// Time passes only when the run waits; each reading takes `answerMs`.
struct FakeLine {
    std::int64_t now = 0;
    std::int64_t firstAnswerMs = 0; // the others come at once
    int stopAfterWaits = -1;        // -1: never stopped
    int waits = 0;
    std::vector<std::int64_t> readAt;

    WiringPace Pace() {
        return {[this] { return now; },
                [this](int ms) {
                    if (waits++ == stopAfterWaits)
                        return false;
                    now += ms;
                    return true;
                }};
    }
    // Readings from `at(ms)`: nullopt stands for no answer.
    template <typename F> WiringRead Read(F at) {
        return [this, at](std::int64_t ms, int&) -> std::optional<Thermo::CheckSample> {
            if (readAt.empty())
                now += firstAnswerMs;
            readAt.push_back(ms);
            const std::optional<double> reading = at(ms);
            if (!reading)
                return std::nullopt;
            return Thermo::CheckSample{ms, *reading, 25.0};
        };
    }
};

} // namespace

class TestWiringRun : public QObject {
    Q_OBJECT
private slots:
    void polarityWithoutChangeEndsAfterAMinute() {
        FakeLine line;
        Thermo::PolarityCheck check;
        int shown = 0;
        const WiringRunResult run =
            RunWiringCheck(check, line.Pace(), line.Read([](std::int64_t) { return 25.0; }),
                           [&](const Thermo::CheckSample&) { ++shown; });
        QCOMPARE(run.end, WiringEnd::Ended);
        QCOMPARE(check.Outcome().verdict, Thermo::PolarityCheck::Verdict::NoChange);
        QCOMPARE(check.ResultText(), "无变化: 检查接线或传感器");
        // One a second from the first, up to the one past the minute.
        QCOMPARE(line.readAt.front(), 0);
        QCOMPARE(line.readAt[1], 1000);
        QCOMPARE(line.readAt.back(), Thermo::PolarityCheck::kWithinMs + 1000);
        QCOMPARE(shown, static_cast<int>(line.readAt.size()));
    }

    void aSlowAnswerPushesTheNextReadingsBack() {
        FakeLine line;
        line.firstAnswerMs = 3500;
        Thermo::PolarityCheck check;
        RunWiringCheck(check, line.Pace(), line.Read([](std::int64_t ms) {
            return 25.0 + static_cast<double>(ms) / 2000;
        }),
                       [](const Thermo::CheckSample&) {});
        QCOMPARE(check.Outcome().verdict, Thermo::PolarityCheck::Verdict::Passed);
        // Not three readings at once to catch up.
        QCOMPARE(line.readAt[1], 3500);
        for (std::size_t i = 2; i < line.readAt.size(); ++i)
            QCOMPARE(line.readAt[i] - line.readAt[i - 1], 1000);
    }

    void missingReadingsAreSkipped() {
        FakeLine line;
        Thermo::ShortCheck check(Thermo::Type::K);
        std::vector<std::int64_t> fed;
        const WiringRunResult run =
            RunWiringCheck(check, line.Pace(), line.Read([](std::int64_t ms) {
                return ms % 2000 == 0 ? std::optional<double>(25.2) : std::nullopt;
            }),
                           [&](const Thermo::CheckSample& s) { fed.push_back(s.ms); });
        QCOMPARE(run.end, WiringEnd::Ended);
        QVERIFY(check.Passed());
        QCOMPARE(fed, (std::vector<std::int64_t>{0, 2000, 4000}));
    }

    void stoppedBeforeTheEnd() {
        FakeLine line;
        line.stopAfterWaits = 3;
        Thermo::PolarityCheck check;
        const WiringRunResult run =
            RunWiringCheck(check, line.Pace(), line.Read([](std::int64_t) { return 25.0; }),
                           [](const Thermo::CheckSample&) {});
        QCOMPARE(run.end, WiringEnd::Stopped);
        QVERIFY(!check.Ended());
        QCOMPARE(line.readAt.size(), std::size_t{3});
    }

    void aLostPortEndsTheRunWithItsStatus() {
        FakeLine line;
        Thermo::PolarityCheck check;
        int reads = 0;
        const WiringRunResult run = RunWiringCheck(
            check, line.Pace(),
            [&](std::int64_t ms, int& exit) -> std::optional<Thermo::CheckSample> {
                if (++reads == 2) {
                    exit = 4;
                    return std::nullopt;
                }
                return Thermo::CheckSample{ms, 25.0, 25.0};
            },
            [](const Thermo::CheckSample&) {});
        QCOMPARE(run.end, WiringEnd::LineFailed);
        QCOMPARE(run.exit, 4);
        QCOMPARE(reads, 2);
    }
};

QTEST_GUILESS_MAIN(TestWiringRun)
#include "tst_WiringRun.moc"
