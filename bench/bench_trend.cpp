// The trend window over a long session. The plot repainted with 100,000
// readings per series in view (a day and more at one a second, span
// "全部"): after a new reading, when the curves are reduced to pixel columns
// again, and without one (a hover), which reuses them. Then the memory a
// week of readings at one a second keeps, and the time to save it as CSV.
//   bench_trend [readings per series] [repaints]

#include "BenchSupport.h"
#include "TestFiles.h"
#include "TrendCsv.h"
#include "TrendLink.h"
#include "TrendPlot.h"
#include "TrendWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <cstdio>

namespace {

constexpr qint64 kStartMs = 1'800'000'000'000;

// A second's readings of a session: channel 1 swinging, channel 2 settling
// with a sensor break now and then, the module every fifth second.
void AddSecond(TrendModel& model, qint64 second) {
    const qint64 t = kStartMs + second * 1000;
    const double s = static_cast<double>(second);
    model.Add(TrendSeries::Ch1, t,
              static_cast<std::int16_t>(250 + std::lround(30 * std::sin(s / 47.0))));
    const bool open = second % 5000 < 20;
    model.Add(TrendSeries::Ch2, t,
              open ? kSensorBreak
                   : static_cast<std::int16_t>(300 - std::lround(40 * std::exp(-s / 900))));
    model.Add(TrendSeries::Module, t + 300, static_cast<std::int16_t>(315 + second % 7 / 3));
}

} // namespace

int main(int argc, char* argv[]) {
    bench::Environment environment;
    QApplication app(argc, argv);
    const int readings = argc > 1 ? std::max(100, std::atoi(argv[1])) : 100'000;
    const int repaints = argc > 2 ? std::max(5, std::atoi(argv[2])) : 100;

    QWidget owner;
    TrendLink link(owner);
    TrendModel& model = link.Model();
    for (qint64 s = 0; s < readings; ++s)
        AddSecond(model, s);
    link.ShowWindow();
    TrendWindow& window = *link.Window();
    window.resize(860, 600);
    window.findChild<QComboBox*>(QStringLiteral("span"))
        ->setCurrentIndex(static_cast<int>(TrendSpan::Everything));
    bench::RunEvents(200);
    TrendPlot& plot = *window.Plot();
    std::printf("plot %dx%d, %d readings per series in view\n", plot.width(), plot.height(),
                readings);

    std::vector<double> fresh, reused;
    QElapsedTimer clock;
    for (int i = 0; i < repaints; ++i) {
        AddSecond(model, readings + i);
        clock.start();
        plot.repaint();
        fresh.push_back(bench::MsSince(clock));
        clock.start();
        plot.repaint();
        reused.push_back(bench::MsSince(clock));
    }
    std::printf("repaint after a new reading: median %.2f ms, p95 %.2f ms, max %.2f ms\n",
                bench::Median(fresh), bench::Percentile(fresh, 95), bench::Percentile(fresh, 100));
    std::printf("repaint with nothing new:    median %.2f ms, p95 %.2f ms\n", bench::Median(reused),
                bench::Percentile(reused, 95));
    bench::Result(
        QStringLiteral("Trend repaint, %1 readings per series in view, median / p95").arg(readings),
        QStringLiteral("%1 / %2 ms")
            .arg(bench::Median(fresh), 0, 'f', 1)
            .arg(bench::Percentile(fresh, 95), 0, 'f', 1),
        QStringLiteral("median <= 16 ms"));
    bench::Result(QStringLiteral("  same, nothing new (hover)"),
                  QStringLiteral("%1 ms").arg(bench::Median(reused), 0, 'f', 1), QString());

    // A week at one reading a second in a model of its own.
    link.CloseWindow();
    model.Clear();
    const double heapBefore = bench::HeapBytes();
    TrendModel week;
    constexpr qint64 kWeekSeconds = 7 * 24 * 3600;
    for (qint64 s = 0; s < kWeekSeconds; ++s)
        AddSecond(week, s);
    const double weekMb = (bench::HeapBytes() - heapBefore) / 1e6;
    std::printf("a week at 1 s: %lld readings per series, %.1f MB of heap for all three\n",
                static_cast<long long>(kWeekSeconds), weekMb);
    bench::Result(QStringLiteral("Trend memory, a week at one reading a second, three series"),
                  QStringLiteral("%1 MB").arg(weekMb, 0, 'f', 1), QStringLiteral("< 100 MB"));

    QTemporaryDir dir;
    clock.start();
    const QString why =
        TrendCsv::Save(week.Readings(), dir.filePath(QStringLiteral("week.csv"))).why;
    const double saveMs = bench::MsSince(clock);
    const qint64 bytes = QFileInfo(dir.filePath(QStringLiteral("week.csv"))).size();
    std::printf("CSV of the week: %.0f ms, %.1f MB%s\n", saveMs, static_cast<double>(bytes) / 1e6,
                why.isEmpty() ? "" : qPrintable(QStringLiteral(" FAILED: ") + why));
    bench::Result(QStringLiteral("Trend CSV save, a week at one reading a second"),
                  QStringLiteral("%1 s, %2 MB")
                      .arg(saveMs / 1000, 0, 'f', 1)
                      .arg(static_cast<double>(bytes) / 1e6, 0, 'f', 0),
                  QString());

    // The same week saved with "保存数据…" from the window, which writes on a
    // thread of its own: the longest the event loop went without a turn
    // (a 5 ms timer's ticks) from the click to the end of the save.
    week.Clear();
    for (qint64 s = 0; s < kWeekSeconds; ++s)
        AddSecond(model, s);
    link.ShowWindow();
    bench::RunEvents(200);
    const QString windowPath = dir.filePath(QStringLiteral("week-window.csv"));
    window.SetFileChooser([&windowPath](QWidget*, const QString&, const QString&, const QString&,
                          QFileDialog::Options) {
        return windowPath;
    });
    auto* saveData = window.findChild<QPushButton*>(QStringLiteral("saveData"));
    QTimer ticker;
    ticker.setInterval(5);
    QElapsedTimer sinceTick;
    double longestMs = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestMs = std::max(longestMs, bench::MsSince(sinceTick));
        sinceTick.start();
    });
    ticker.start();
    bench::RunEvents(50);
    longestMs = 0;
    clock.start();
    sinceTick.start();
    bench::Click(saveData);
    const bool ended = bench::WaitUntil([saveData] { return saveData->isEnabled(); }, 300'000);
    const double windowSaveMs = bench::MsSince(clock);
    longestMs = std::max(longestMs, bench::MsSince(sinceTick));
    ticker.stop();
    const bool same = ReadFile(windowPath) == ReadFile(dir.filePath(QStringLiteral("week.csv")));
    std::printf("the week from the window: %.0f ms, longest event-loop stall %.1f ms, %s\n",
                windowSaveMs, longestMs,
                !ended ? "DID NOT END"
                : same ? "same bytes"
                       : "DIFFERENT BYTES");
    bench::Result(
        QStringLiteral("Trend CSV save from the window, a week: longest event-loop stall"),
        QStringLiteral("%1 ms (save %2 s)")
            .arg(longestMs, 0, 'f', 1)
            .arg(windowSaveMs / 1000, 0, 'f', 1),
        QStringLiteral("<= 100 ms"));
    return 0;
}
