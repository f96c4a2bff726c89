// The rules of "短接检查" and "极性检查", fed series of readings as a dialog
// would take them from the module: when each check ends, with what, and
// that an ended check takes no more.

#include "PolarityCheck.h"
#include "ShortCheck.h"

#include <QtTest>
#include <cmath>

using Thermo::CheckSample;
using Thermo::Type;

// QTest::addColumn and QFETCH can carry a type only once it is declared a metatype, so each type
// used as a column below is declared here.
Q_DECLARE_METATYPE(Thermo::Type)
Q_DECLARE_METATYPE(std::vector<Thermo::CheckSample>)
Q_DECLARE_METATYPE(Thermo::ShortCheck::Verdict)
Q_DECLARE_METATYPE(Thermo::PolarityCheck::Verdict)

namespace {

// A NaN in an EverySecond list marks an open sensor and becomes an empty reading; std::isnan is
// needed there because NaN never compares equal, not even to itself.
constexpr double kOpen = NAN; // the module's open-sensor value

// Readings one a second from t = 0, the module at `module` ℃.
std::vector<CheckSample> EverySecond(std::initializer_list<double> readings, double module = 25) {
    std::vector<CheckSample> samples;
    // Time starts at 0 and grows 1000 ms per reading, so the list {121.8, 60.2} gives samples at 0
    // and 1000 ms.
    std::int64_t ms = 0;
    for (const double r : readings) {
        samples.push_back({ms, std::isnan(r) ? std::nullopt : std::optional<double>(r), module});
        ms += 1000;
    }
    return samples;
}

// `count` readings `stepMs` apart, each from `at(i)`.
template <typename F> std::vector<CheckSample> Series(int count, std::int64_t stepMs, F at) {
    std::vector<CheckSample> samples;
    // Times are i * stepMs, so count 4 at 30500 gives 0, 30500, 61000 and 91500 ms; each sample
    // holds a reading and a 25 ℃ module.
    for (int i = 0; i < count; ++i)
        samples.push_back({i * stepMs, at(i), 25});
    return samples;
}

// Feeds every sample; returns the index of the one that ended the check
// (-1: none), and checks that later ones change nothing.
template <typename Check> int FeedAll(Check& check, const std::vector<CheckSample>& samples) {
    // Stays -1 until Ended() first holds; after that, a sample that changes Outcome() makes the
    // result -2, which no row expects, so the test fails.
    int endedAt = -1;
    for (int i = 0; i < static_cast<int>(samples.size()); ++i) {
        // Taken before Feed, so the comparison sees exactly what this one sample changed; the
        // Outcome type needs only operator==.
        const auto before = check.Outcome();
        check.Feed(samples[static_cast<std::size_t>(i)]);
        if (endedAt >= 0) {
            if (!(check.Outcome() == before))
                return -2;
        } else if (check.Ended()) {
            endedAt = i;
        }
    }
    return endedAt;
}

} // namespace

class WiringChecksTest : public QObject {
    Q_OBJECT

private slots:
    void shortCheck_data() {
        using V = Thermo::ShortCheck::Verdict;
        QTest::addColumn<Type>("type");
        QTest::addColumn<std::vector<CheckSample>>("samples");
        QTest::addColumn<V>("verdict");
        QTest::addColumn<int>("endedAt");
        QTest::addColumn<QString>("text");
        // K at 25 ℃ allows ±(1.0 + 2.5).
        QTest::newRow("settles to the module temperature")
            << Type::K << EverySecond({121.8, 60.2, 35.0, 27.1, 25.4, 25.1, 25.1, 25.0, 25.1})
            << V::Passed << 6 << "通过: 读数与模块温度相差 +0.1℃ (允许 ±3.5℃)";
        // 26.0 at t = 0 already lies within the band, yet the check ends only at index 6; the text
        // reports that sample's 25.3, +0.3 from 25 ℃.
        QTest::newRow("a moment within is not enough")
            << Type::K << EverySecond({26.0, 27.0, 31.0, 26.0, 25.5, 25.2, 25.3, 25.1}) << V::Passed
            << 6 << "通过: 读数与模块温度相差 +0.3℃ (允许 ±3.5℃)";
        // The text reports the reading of the sample that ends the check, index 3: 37.1 - 25 =
        // +12.1.
        QTest::newRow("steady, 12 ℃ off")
            << Type::K << EverySecond({37.0, 37.1, 37.0, 37.1, 37.0}) << V::OutsideLimit << 3
            << "未通过: 读数与模块温度相差 +12.1℃ (允许 ±3.5℃)";
        QTest::newRow("steady below")
            << Type::K << EverySecond({20.0, 20.0, 20.1, 20.0, 20.0}) << V::OutsideLimit << 3
            << "未通过: 读数与模块温度相差 -5℃ (允许 ±3.5℃)";
        // B at 25 ℃ allows ±(1.0 + 0.0625): 2 ℃ off fails where K passes.
        QTest::newRow("B's narrow band")
            << Type::B << EverySecond({27.0, 27.0, 27.0, 27.0, 27.0}) << V::OutsideLimit << 3
            << "未通过: 读数与模块温度相差 +2℃ (允许 ±1.1℃)";
        // The same readings as the B row also end at index 3; only the band decides, 2 ℃ being
        // inside K's 3.5 but outside B's 1.0625, which the text shows rounded as 1.1.
        QTest::newRow("K takes the same 2 ℃")
            << Type::K << EverySecond({27.0, 27.0, 27.0, 27.0, 27.0}) << V::Passed << 3
            << "通过: 读数与模块温度相差 +2℃ (允许 ±3.5℃)";
        // Alternating 20 and 35 ends at index 30 with NotSettled, and the text still reports that
        // last sample: 20.0 - 25 = -5.
        QTest::newRow("never settles")
            << Type::K << Series(40, 1000, [](int i) { return i % 2 ? 35.0 : 20.0; })
            << V::NotSettled << 30 << "未通过: 读数未稳定, 读数与模块温度相差 -5℃ (允许 ±3.5℃)";
        // The open reading at index 1 ends the check at once, and FeedAll confirms that the steady
        // 25.0 readings after it change nothing.
        QTest::newRow("open input") << Type::K << EverySecond({80.0, kOpen, 25.0, 25.0, 25.0, 25.0})
                                    << V::OpenSensor << 1 << "未通过: 传感器断线, 检查短接线";
    }
    void shortCheck() {
        QFETCH(Type, type);
        QFETCH(std::vector<CheckSample>, samples);
        QFETCH(Thermo::ShortCheck::Verdict, verdict);
        QFETCH(int, endedAt);
        QFETCH(QString, text);
        Thermo::ShortCheck check(type);
        QCOMPARE(check.ResultText(), "");
        QCOMPARE(FeedAll(check, samples), endedAt);
        QCOMPARE(check.Outcome().verdict, verdict);
        QCOMPARE(check.ResultText(), text);
    }

    void polarityCheck_data() {
        using V = Thermo::PolarityCheck::Verdict;
        QTest::addColumn<std::vector<CheckSample>>("samples");
        QTest::addColumn<V>("verdict");
        QTest::addColumn<int>("endedAt");
        QTest::addColumn<QString>("text");
        // Ends at 27.3, 2 ℃ above the starting 25.3; 26.8 at index 2 is only 1.5 above.
        QTest::newRow("rises") << EverySecond({25.3, 25.9, 26.8, 27.3, 28.0}) << V::Passed << 3
                               << "通过: 读数上升 2℃";
        QTest::newRow("falls: wired the wrong way round")
            << EverySecond({25.3, 24.6, 23.9, 23.3, 22.8}) << V::Reversed << 3
            << "极性接反: 读数下降 2℃";
        // Readings 25.2, 25.3 and 25.4 every 5 s: index 12 falls at 60000 ms, and the check gives
        // up only at index 13, 65000 ms.
        QTest::newRow("does not move")
            << Series(14, 5000, [](int i) { return 25.3 + (i % 3 - 1) * 0.1; }) << V::NoChange << 13
            << "无变化: 检查接线或传感器";
        QTest::newRow("up and down by less than 2 ℃") << Series(14, 5000, [](int i) {
            // 27.2 and 23.4 each lie 1.9 from 25.3, so neither direction reaches 2 ℃.
            return i == 0 ? 25.3 : i % 2 ? 27.2 : 23.4;
        }) << V::NoChange << 13 << "无变化: 检查接线或传感器";
        // Index 2 reaches 27.0, 2 ℃ up, but only at 61000 ms; in the next row the same rise at
        // 60000 ms still passes.
        QTest::newRow("rises, but too late") << Series(4, 30500, [](int i) { return 25.0 + i; })
                                             << V::NoChange << 2 << "无变化: 检查接线或传感器";
        QTest::newRow("rises just in time") << Series(4, 30000, [](int i) { return 25.0 + i; })
                                            << V::Passed << 2 << "通过: 读数上升 2℃";
        QTest::newRow("open sensor") << EverySecond({25.3, kOpen, 30.0}) << V::OpenSensor << 1
                                     << "传感器断线: 检查接线或传感器";
    }
    void polarityCheck() {
        QFETCH(std::vector<CheckSample>, samples);
        QFETCH(Thermo::PolarityCheck::Verdict, verdict);
        QFETCH(int, endedAt);
        QFETCH(QString, text);
        Thermo::PolarityCheck check;
        QCOMPARE(FeedAll(check, samples), endedAt);
        QCOMPARE(check.Outcome().verdict, verdict);
        QCOMPARE(check.ResultText(), text);
    }
};

QTEST_GUILESS_MAIN(WiringChecksTest)
#include "tst_WiringChecks.moc"
