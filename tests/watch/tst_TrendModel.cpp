// The trend below the window: the readings kept, the span shown, its
// statistics, "稳定", and the per-column reduction the plot draws.
#include "PlotColumns.h"
#include "TrendView.h"

#include <QSignalSpy>
#include <QtTest>
#include <deque>
#include <map>
#include <random>
#include <set>

namespace {

constexpr qint64 kT0 = 1'800'000'000'000; // some moment in 2027
constexpr std::int16_t kBreak = kSensorBreak;

// Readings of one series at `everyMs` from kT0 on.
void Feed(TrendModel& model, TrendSeries series, const std::vector<std::int16_t>& tenths,
          qint64 everyMs = 1000, qint64 startMs = kT0) {
    // Reading i lands at startMs + i * everyMs, so the defaults give one a second from kT0.
    for (std::size_t i = 0; i < tenths.size(); ++i)
        model.Add(series, startMs + static_cast<qint64>(i) * everyMs, tenths[i]);
}

} // namespace

class TestTrendModel : public QObject {
    Q_OBJECT
private slots:
    void seriesKeepsOrderAndDropsTheOldestBeyondItsBound() {
        // With bound 4, a fifth reading drops the oldest, and Dropped() counts each reading lost
        // that way.
        ReadingSeries series(4);
        series.Append(kT0, 10);
        series.Append(kT0 + 500, 11);
        // The point is stored at kT0 + 500, the time of the point before it, as At(2) shows, so
        // times never go backwards.
        series.Append(kT0 + 200, 12); // a clock set back: keeps the order
        QCOMPARE(series.At(2), (TrendPoint{kT0 + 500, 12}));
        // FirstAtOrAfter(kT0 + 1) passes over kT0 and finds index 1; LastAtOrBefore gives -1 when
        // every point is later.
        QCOMPARE(series.FirstAtOrAfter(kT0 + 1), 1);
        QCOMPARE(series.LastAtOrBefore(kT0 + 499), 0);
        QCOMPARE(series.LastAtOrBefore(kT0 - 1), -1);
        // Two points share kT0 + 500, and LastAtOrBefore returns the later index, 2.
        QCOMPARE(series.LastAtOrBefore(kT0 + 500), 2);
        series.Append(kT0 + 900, 13);
        series.Append(kT0 + 1000, 14);
        series.Append(kT0 + 1100, 15);
        // Six appended to a bound of 4: 10 and 11 are gone, Dropped() is 2, and 12 is now first.
        QCOMPARE(series.Size(), 4);
        QCOMPARE(series.Dropped(), 2);
        QCOMPARE(series.At(0), (TrendPoint{kT0 + 500, 12}));
        QCOMPARE(series.Last(), (TrendPoint{kT0 + 1100, 15}));
        series.Clear();
        QVERIFY(series.IsEmpty());
        // Clear resets the dropped count as well as the points.
        QCOMPARE(series.Dropped(), 0);
    }

    // Copies are how a save reads a series while it goes on: each copy must
    // keep what it held, whatever the series (or the copy) takes after it,
    // across block boundaries and the drop at the bound.
    void copiesKeepWhatTheyHeldWhileTheSeriesGoesOn() {
        // Two full blocks plus 300, so the bound falls mid-block, and as the series runs to four
        // times the bound the drop crosses block edges many times.
        constexpr qsizetype kBound = 2 * ReadingSeries::kBlockReadings + 300;
        ReadingSeries series(kBound);
        std::deque<TrendPoint> expected;
        std::vector<std::pair<ReadingSeries, std::deque<TrendPoint>>> copies;
        // A fixed seed gives the same readings, and the same moments at which copies are taken, on
        // each run.
        std::mt19937 random(29);
        const auto contents = [](const ReadingSeries& s) {
            std::deque<TrendPoint> points;
            for (qsizetype i = 0; i < s.Size(); ++i)
                points.push_back(s.At(i));
            return points;
        };
        for (int i = 0; i < 4 * kBound; ++i) {
            const TrendPoint p{kT0 + i * 1000LL, static_cast<std::int16_t>(random() % 4000)};
            series.Append(p.timeMs, p.tenths);
            expected.push_back(p);
            // expected mirrors the series: append, then drop the oldest once past the bound.
            if (static_cast<qsizetype>(expected.size()) > kBound)
                expected.pop_front();
            // Now and then, and right at the edges of a block.
            const qsizetype filled =
                (series.Dropped() + series.Size()) % ReadingSeries::kBlockReadings;
            if (random() % 700 == 0 || filled == 0 || filled == 1)
                copies.emplace_back(series, expected);
        }
        QCOMPARE(contents(series), expected);
        QVERIFY(copies.size() > 10);
        for (auto& [copy, held] : copies)
            QCOMPARE(contents(copy), held);
        // Times are 1000 ms apart and strictly rising, so the point at expected[1000]'s time is
        // index 1000 and the one just before it is 999.
        QCOMPARE(series.FirstAtOrAfter(expected[1000].timeMs), 1000);
        QCOMPARE(series.LastAtOrBefore(expected[1000].timeMs - 1), 999);
        // A copy taken mid-block and the series each go on by themselves.
        QVERIFY(series.Size() % ReadingSeries::kBlockReadings != 0);
        ReadingSeries copy = series;
        const qint64 next = expected.back().timeMs + 1000;
        copy.Append(next, 7);
        series.Append(next, 8);
        QCOMPARE(copy.Last(), (TrendPoint{next, 7}));
        QCOMPARE(series.Last(), (TrendPoint{next, 8}));
        // Appending different values at the same time to the copy and to the series leaves each
        // with its own last point, and the copy's earlier points stay unchanged.
        QCOMPARE(copy.At(copy.Size() - 2), expected.back());
    }

    void legendNamesTheTypeOnceKnown() {
        TrendModel model;
        QSignalSpy legend(&model, &TrendModel::LegendChanged);
        QCOMPARE(model.LegendName(TrendSeries::Ch1), QStringLiteral("通道1"));
        // Codes 0 and 7 give K and N in the legend, as the checks below show.
        model.SetThermocoupleType(TrendSeries::Ch1, 0);
        model.SetThermocoupleType(TrendSeries::Ch2, 7);
        // Setting the type a channel already has emits nothing: three calls give two signals.
        model.SetThermocoupleType(TrendSeries::Ch2, 7);
        QCOMPARE(legend.count(), 2);
        QCOMPARE(model.LegendName(TrendSeries::Ch1), QStringLiteral("通道1 (K型)"));
        QCOMPARE(model.LegendName(TrendSeries::Ch2), QStringLiteral("通道2 (N型)"));
        QCOMPARE(model.LegendName(TrendSeries::Module), QStringLiteral("模块温度"));
        model.Clear(); // the module keeps its types
        QCOMPARE(model.LegendName(TrendSeries::Ch1), QStringLiteral("通道1 (K型)"));
        model.SetThermocoupleType(TrendSeries::Ch1, 8);
        // Code 8 takes the type off the legend again.
        QCOMPARE(model.LegendName(TrendSeries::Ch1), QStringLiteral("通道1"));
    }

    void spanEndsAtTheLatestReadingOrTakesEverything_data() {
        QTest::addColumn<int>("span");
        QTest::addColumn<qint64>("fromMs");
        const qint64 end = kT0 + 2 * 3'600'000;
        QTest::newRow("1 分钟") << int(TrendSpan::Minutes1) << end - 60'000;
        QTest::newRow("5 分钟") << int(TrendSpan::Minutes5) << end - 300'000;
        QTest::newRow("15 分钟") << int(TrendSpan::Minutes15) << end - 900'000;
        QTest::newRow("60 分钟") << int(TrendSpan::Minutes60) << end - 3'600'000;
        // Everything starts at the first reading of any series, here the module's at kT0; every
        // span ends at the latest reading, kT0 + 2 h.
        QTest::newRow("全部") << int(TrendSpan::Everything) << kT0;
    }
    void spanEndsAtTheLatestReadingOrTakesEverything() {
        QFETCH(int, span);
        QFETCH(qint64, fromMs);
        TrendModel model;
        TrendView view(model);
        // With no readings there is no range.
        QVERIFY(!view.Range());
        model.Add(TrendSeries::Module, kT0, 300);
        model.Add(TrendSeries::Ch1, kT0 + 2 * 3'600'000, 250);
        view.SetSpan(TrendSpan(span));
        QCOMPARE(view.Range(), (TimeRange{fromMs, kT0 + 2 * 3'600'000}));
    }

    void pauseFreezesTheViewWhileReadingsArrive() {
        TrendModel model;
        TrendView view(model);
        view.SetSpan(TrendSpan::Minutes1);
        Feed(model, TrendSeries::Ch1, {250, 251, 252});
        view.SetPaused(true);
        Feed(model, TrendSeries::Ch1, {400, 401}, 1000, kT0 + 3000);
        QCOMPARE(model.Series(TrendSeries::Ch1).Size(), 5);
        // Frozen at the last reading before the pause, kT0 + 2000: the two later readings are in
        // the model but outside the range, so the statistics still see 252 as both the current and
        // the highest value.
        QCOMPARE(view.Range(), (TimeRange{kT0 + 2000 - 60'000, kT0 + 2000}));
        QCOMPARE(view.Stats(TrendSeries::Ch1).current, std::int16_t(252));
        QCOMPARE(view.Stats(TrendSeries::Ch1).maximum, 252);
        view.SetSpan(TrendSpan::Everything);
        // Choosing another span while paused still ends at the frozen time.
        QCOMPARE(view.Range(), (TimeRange{kT0, kT0 + 2000}));
        // "清除" while paused: the readings after it lie beyond the frozen end.
        model.Clear();
        Feed(model, TrendSeries::Ch1, {300}, 1000, kT0 + 9000);
        // After Clear, the only reading, at kT0 + 9000, lies beyond the frozen end, so there is
        // nothing to show.
        QVERIFY(!view.Range());
        view.SetPaused(false);
        // Unpaused, the range covers the single reading, starting and ending at kT0 + 9000.
        QCOMPARE(view.Range(), (TimeRange{kT0 + 9000, kT0 + 9000}));
    }

    void statisticsCoverTheVisibleSpanAndSkipBreaks() {
        TrendModel model;
        TrendView view(model);
        view.SetSpan(TrendSpan::Minutes1);
        // 30 readings a minute before the span, then 201 202 break 205 within it.
        Feed(model, TrendSeries::Ch2, std::vector<std::int16_t>(30, -500), 1000, kT0 - 200'000);
        Feed(model, TrendSeries::Ch2, {201, 202, kBreak, 205}, 10'000);
        // The module reading at kT0 + 60 s is the latest of all, so the 1-minute span runs from
        // kT0 to kT0 + 60 s and takes in all four channel 2 readings.
        Feed(model, TrendSeries::Module, {310}, 1000, kT0 + 60'000);
        const SeriesStats ch2 = view.Stats(TrendSeries::Ch2);
        QCOMPARE(ch2.current, std::int16_t(205));
        // The break is left out of the count, minimum, maximum and mean: 201 + 202 + 205 = 608,
        // over 3.
        QCOMPARE(ch2.count, 3);
        QCOMPARE(ch2.minimum, 201);
        QCOMPARE(ch2.maximum, 205);
        QCOMPARE(ch2.Spread(), 4);
        QCOMPARE(ch2.mean, 608.0 / 3);
        // A series with no reading in the span has no current value and a count of 0.
        QVERIFY(!view.Stats(TrendSeries::Ch1).current);
        QCOMPARE(view.Stats(TrendSeries::Ch1).count, 0);

        model.Add(TrendSeries::Ch2, kT0 + 61'000, kBreak);
        // The new latest moment moves the span to start at kT0 + 1 s; the current value is the
        // break itself, though breaks stay out of the count.
        QCOMPARE(view.Stats(TrendSeries::Ch2).current, kBreak);
        QCOMPARE(view.Stats(TrendSeries::Ch2).count, 2); // 201 went out of the span
    }

    void stableWhenTheLast60sHeldWithinATenth_data() {
        QTest::addColumn<std::vector<std::int16_t>>("tenths"); // one a second
        QTest::addColumn<bool>("stable");
        // Sixty-one readings one a second cover exactly 60 s, from t to t + 60 s, while sixty
        // cover only 59 s.
        std::vector<std::int16_t> flat(61, 250);
        QTest::newRow("61 s flat") << flat << true;
        QTest::newRow("60 s only: too young") << std::vector<std::int16_t>(60, 250) << false;
        auto wobble = flat;
        for (std::size_t i = 0; i < wobble.size(); i += 2)
            wobble[i] = 251;
        // 251 on every even index, with the last put back to 250, keeps every reading within a
        // tenth of the current 250.
        wobble.back() = 250;
        QTest::newRow("±0.1 around the current value") << wobble << true;
        auto drift = flat;
        // 252 is 0.2 from the current 250, more than a tenth away.
        drift[30] = 252;
        QTest::newRow("0.2 away 30 s ago") << drift << false;
        auto start = flat;
        // The reading exactly 60 s before the current one still counts, so 248 there breaks the
        // stability.
        start[0] = 248;
        QTest::newRow("the value held at the window's start") << start << false;
        auto older = std::vector<std::int16_t>(20, 300);
        // The 300 readings come before the 61 flat ones and are more than 60 s old.
        older.insert(older.end(), flat.begin(), flat.end());
        QTest::newRow("a step older than 60 s") << older << true;
        auto broken = flat;
        broken[10] = kBreak;
        QTest::newRow("a sensor break inside") << broken << false;
        auto nowBroken = flat;
        nowBroken.back() = kBreak;
        QTest::newRow("current is a break") << nowBroken << false;
    }
    void stableWhenTheLast60sHeldWithinATenth() {
        QFETCH(std::vector<std::int16_t>, tenths);
        QFETCH(bool, stable);
        TrendModel model;
        TrendView view(model);
        view.SetSpan(TrendSpan::Minutes1);
        Feed(model, TrendSeries::Ch1, tenths);
        QCOMPARE(view.Stats(TrendSeries::Ch1).stable, stable);
    }

    void stableAtAModulePaceOfFiveSeconds() {
        TrendModel model;
        TrendView view(model);
        // Thirteen readings 5 s apart also cover 60 s, so stability goes by time rather than by a
        // count of readings; no span is set here.
        Feed(model, TrendSeries::Module, std::vector<std::int16_t>(13, 315), 5000);
        QVERIFY(view.Stats(TrendSeries::Module).stable);
    }

    void readingUnderThePointerIsTheLastAtOrBeforeIt() {
        ReadingSeries series(100);
        series.Append(kT0, 1);
        series.Append(kT0 + 1000, kBreak);
        const TimeRange range{kT0 + 500, kT0 + 5000};
        // The pointer is inside the span, but the last reading at or before it, at kT0, lies
        // before the span's start, so there is none.
        QVERIFY(!ReadingAt(series, range, kT0 + 600)); // before the span
        // A break is returned as the reading, like any other value.
        QCOMPARE(ReadingAt(series, range, kT0 + 4000), (TrendPoint{kT0 + 1000, kBreak}));
        // A pointer beyond the span shows the span's last reading.
        QCOMPARE(ReadingAt(series, {kT0, kT0 + 999}, kT0 + 2000), (TrendPoint{kT0, 1}));
    }

    void columnsCarryTheCurveWithGapsAtBreaks() {
        ReadingSeries series(100);
        // Columns of 100 ms over [kT0, kT0 + 1000): a reading before the range,
        // two in column 0, a break in column 3, then 7 and 9, one beyond.
        series.Append(kT0 - 50, 5);
        series.Append(kT0 + 10, 20);
        series.Append(kT0 + 90, 10);
        series.Append(kT0 + 350, kBreak);
        series.Append(kT0 + 720, 30);
        series.Append(kT0 + 950, 31);
        series.Append(kT0 + 1200, 40);
        // Ten columns over the range make each one 100 ms wide: kT0 + 10 and kT0 + 90 fall in
        // column 0, kT0 + 350 in 3, kT0 + 720 in 7 and kT0 + 950 in 9.
        const PlotCurve curve = DecimateToColumns(series, {kT0, kT0 + 999}, 10);
        // before is the last reading ahead of the range, at kT0 - 50, and the first column joins
        // to it.
        QCOMPARE(curve.before, (TrendPoint{kT0 - 50, 5}));
        // Column 0 carries 10 and 20 from its readings, 20 then 10, and joins the point before;
        // column 3 holds only the break and so has no values.
        const std::vector<PlotColumn> expected{
            {0, 10, 20, 20, 10, false, true},
            {3, {}, {}, {}, {}, true, false},
            {7, 30, 30, 30, 30, false, false}, // after the break: a new piece
            {9, 31, 31, 31, 31, false, true},
        };
        QCOMPARE(curve.columns, expected);

        // A break just before the range: the curve starts anew inside it.
        const PlotCurve cut = DecimateToColumns(series, {kT0 + 400, kT0 + 999}, 6);
        QVERIFY(!cut.before);
        QVERIFY(!cut.columns.front().joinsPrevious);
    }

    // The shading of readings outside a range: from a column outside to the
    // next column wholly inside; a break does not end it; the last run ends
    // one past the curve.
    void runsOutsideARange() {
        ReadingSeries series(100);
        // Columns of 100 ms; the range is 1.0 to 3.0 ℃.
        const std::pair<int, std::int16_t> readings[]{{0, 20},     {1, 35}, {2, 25}, {3, 5},
                                                      {4, kBreak}, {6, 20}, {7, 31}, {8, 29}};
        for (const auto& [column, tenths] : readings)
            series.Append(kT0 + column * 100 + 10, tenths);
        // Column 8 now holds 2.9 and 4.0, so its highest value leaves the range even though its
        // first reading is within it.
        series.Append(kT0 + 810, 40); // column 8 leaves the range too
        const PlotCurve curve = DecimateToColumns(series, {kT0, kT0 + 999}, 10);
        // Column 1 runs until column 2, which is inside; column 3 runs past the break at 4 and the
        // empty 5 to column 6; column 7 runs through 8 and, with no later column, ends at 9, one
        // past the last.
        const std::vector<ColumnRun> expected{{1, 2}, {3, 6}, {7, 9}};
        QCOMPARE(RunsOutside(curve, {1.0, 3.0}), expected);
        // 0 to 5 ℃ holds every reading, so there are no runs.
        QCOMPARE(RunsOutside(curve, {0, 5}), std::vector<ColumnRun>{});
    }

    void columnsMatchEveryReadingTheyStandFor() {
        // Random readings with breaks; each column's bounds are those of the
        // readings whose times fall into it.
        std::mt19937 rng(7);
        ReadingSeries series(1'000'000);
        qint64 t = kT0;
        for (int i = 0; i < 50'000; ++i) {
            // Steps of 1 to 40 ms; about one reading in 97 is a break.
            t += 1 + static_cast<qint64>(rng() % 40);
            const bool isBreak = rng() % 97 == 0;
            series.Append(t, isBreak ? kBreak : static_cast<std::int16_t>(rng() % 2000) - 1000);
        }
        // The range leaves 10 s of readings off each end, so the reduction has to skip readings on
        // both sides.
        const TimeRange range{kT0 + 10'000, t - 10'000};
        const int width = 733;
        const PlotCurve curve = DecimateToColumns(series, range, width);
        std::map<int, std::pair<int, int>> bounds;
        std::set<int> breaks;
        for (qsizetype i = 0; i < series.Size(); ++i) {
            const TrendPoint p = series.At(i);
            if (!range.Contains(p.timeMs))
                continue;
            // The reference column is the offset into the range scaled to width by integer
            // division, and a reading at the very end is clamped into the last column.
            const int c = static_cast<int>((p.timeMs - range.fromMs) * width / range.Length());
            const int col = std::min(c, width - 1);
            if (p.IsBreak()) {
                breaks.insert(col);
                continue;
            }
            // The first reading in a column sets both bounds, and later ones widen them.
            auto [it, fresh] = bounds.try_emplace(col, p.tenths, p.tenths);
            it->second = {std::min(it->second.first, int(p.tenths)),
                          std::max(it->second.second, int(p.tenths))};
        }
        QVERIFY(curve.columns.size() <= static_cast<std::size_t>(width));
        std::size_t withValues = 0;
        for (const PlotColumn& c : curve.columns) {
            // A column marks a break exactly when a break fell into it.
            QCOMPARE(c.hasBreak, breaks.count(c.column) == 1);
            if (!c.minimum)
                continue;
            ++withValues;
            QCOMPARE((std::pair<int, int>(*c.minimum, *c.maximum)), bounds.at(c.column));
        }
        // Equal counts mean that no column with readings is missing from the curve.
        QCOMPARE(withValues, bounds.size());
    }

    void axisTakesRoundStepsAroundTheData_data() {
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<double>("step");
        // 24.3 to 26.9 at step 0.5 fits, for example, 24.0 to 27.0: six steps, within the limit of
        // 9.
        QTest::newRow("room temperature") << 24.3 << 26.9 << 0.5;
        // Equal ends still get an axis, a band of 1 ℃ as the row name says.
        QTest::newRow("flat: a band of 1 ℃") << 25.0 << 25.0 << 0.2;
        QTest::newRow("furnace") << -3.0 << 812.5 << 200.0;
        QTest::newRow("below zero") << -20.1 << -19.7 << 0.2;
        // With low above high, the checks below compare against the smaller and the larger of the
        // two.
        QTest::newRow("upside down") << 30.0 << 20.0 << 2.0;
    }
    void axisTakesRoundStepsAroundTheData() {
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(double, step);
        const int maxTicks = 8;
        const AxisScale scale = NiceAxis(low, high, maxTicks);
        QCOMPARE(scale.step, step);
        // The scale covers the data, spans a whole number of steps between 1 and maxTicks + 1, and
        // starts on a multiple of the step.
        QVERIFY(scale.low <= std::min(low, high) && scale.high >= std::max(low, high));
        const double steps = (scale.high - scale.low) / step;
        QCOMPARE(std::round(steps), steps);
        QVERIFY(steps >= 1 && steps <= maxTicks + 1);
        QCOMPARE(std::round(scale.low / step), scale.low / step);
    }
};

QTEST_MAIN(TestTrendModel)
#include "tst_TrendModel.moc"
