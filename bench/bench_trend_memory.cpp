// The trend window's memory over a long session: the window open on its
// 5-minute view while continuous reading at 1 s hands it a reply of both
// channels every second and one of the module temperature every fifth
// (the decoded replies, on a simulated clock), each painted as it comes.
//   1. 24 hours of readings: resident memory then, against the window before
//      the first reading plus the model's own figure for those readings.
//   2. The trend at its limit (every series full): more readings, in
//      periods of 5120 s, and how much the heap and the resident memory grew.
//   bench_trend_memory [hours] [periods at the limit]
#include "BenchSupport.h"
#include "Encodings.h"
#include "TrendLink.h"
#include "TrendWindow.h"

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr qint64 kStartMs = 1'800'000'000'000;

double ResidentMb() {
    return static_cast<double>(bench::ResidentOf(QCoreApplication::applicationPid()).totalKb) *
           1024 / 1e6;
}

double HeapMb() {
    return bench::HeapBytes() / 1e6;
}

// Continuous reading's replies as they reach the trend, a second at a time.
struct Reading {
    qint64 now = kStartMs;
    qint64 second = 0;

    // What the readings of `seconds` take in a model of their own.
    static double ModelMb(qint64 seconds) {
        const double before = bench::HeapBytes();
        TrendModel model;
        for (qint64 s = 0; s < seconds; ++s) {
            model.Add(TrendSeries::Ch1, kStartMs + s * 1000, 250);
            model.Add(TrendSeries::Ch2, kStartMs + s * 1000, 302);
            if (s % 5 == 0)
                model.Add(TrendSeries::Module, kStartMs + s * 1000 + 420, 315);
        }
        return (bench::HeapBytes() - before) / 1e6;
    }

    void Second(TrendLink& link) {
        now += 1000;
        link.TakeReadings({{Field::Ch1Temperature, 250 + static_cast<int>(second % 7)},
                           {Field::Ch2Temperature,
                            second % 5000 < 20 ? int(RegisterMap::kTemperatureError) : 302}});
        if (second % 5 == 0) {
            now += 420; // the module's read goes out after the channels'
            link.TakeReadings({{Field::ModuleTemperature, 315}});
            now -= 420;
        }
        ++second;
        QCoreApplication::processEvents(); // the statistics' refresh
        QCoreApplication::processEvents(); // and the paint it asks for
    }
};

} // namespace

int main(int argc, char* argv[]) {
    bench::Environment environment;
    QApplication app(argc, argv);
    const int hours = argc > 1 ? std::max(1, std::atoi(argv[1])) : 24;
    const int periodsAtLimit = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    QWidget owner;
    Reading reading;
    TrendLink link(owner, [&reading] { return reading.now; });
    link.ShowWindow();
    link.Window()->resize(860, 600);
    bench::RunEvents(300);
    // A minute first: fonts and the look of every state are loaded once.
    for (int s = 0; s < 60; ++s)
        reading.Second(link);
    const double startMb = ResidentMb();
    std::printf("hour  resident MB  heap MB\n");
    std::printf("%4d  %11.1f  %7.1f\n", 0, startMb, HeapMb());
    for (int hour = 1; hour <= hours; ++hour) {
        for (int s = 0; s < 3600; ++s)
            reading.Second(link);
        std::printf("%4d  %11.1f  %7.1f\n", hour, ResidentMb(), HeapMb());
        std::fflush(stdout);
    }
    const double grownMb = ResidentMb() - startMb;
    const double modelMb = Reading::ModelMb(hours * 3600LL);
    std::printf("after %d h: resident grew %.1f MB; the model's own figure for those readings "
                "%.1f MB\n",
                hours, grownMb, modelMb);
    bench::Result(
        QStringLiteral("Trend window open, continuous reading at 1 s for %1 h: "
                       "resident memory grown")
            .arg(hours),
        QStringLiteral("%1 MB (model's own %2 MB)").arg(grownMb, 0, 'f', 1).arg(modelMb, 0, 'f', 1),
        QStringLiteral("<= model + 30 MB"));

    // At the limit: every series full, its oldest dropped for each new one.
    TrendModel& model = link.Model();
    for (const TrendSeries s : kAllTrendSeries) {
        const ReadingSeries& series = model.Series(s);
        for (qsizetype i = series.Size(); i < series.MaxReadings(); ++i)
            model.Add(s, series.Last().timeMs, series.Last().tenths);
    }
    for (int s = 0; s < 600; ++s) // settle at the limit
        reading.Second(link);
    // Sampled every 5120 s: then each series has taken whole blocks of
    // readings (1024 a block; the module's at a fifth of the pace) and
    // dropped as many, so the readings hold exactly the same memory and any
    // difference is growth elsewhere.
    constexpr int kPeriodS = 5 * static_cast<int>(ReadingSeries::kBlockReadings);
    std::vector<double> heap, resident;
    for (int period = 0; period <= periodsAtLimit; ++period) {
        if (period > 0)
            for (int s = 0; s < kPeriodS; ++s)
                reading.Second(link);
        heap.push_back(bench::HeapBytes());
        resident.push_back(ResidentMb());
        std::printf("at the limit, +%5d s: heap %.0f bytes, resident %.1f MB\n", period * kPeriodS,
                    heap.back(), resident.back());
        std::fflush(stdout);
    }
    const double heapGrown = heap.back() - heap.front();
    const double residentGrownKb = (resident.back() - resident.front()) * 1000;
    std::printf("at the limit (%lld readings per channel): %.1f h more, heap grew %.0f bytes, "
                "resident %.0f kB\n",
                static_cast<long long>(model.Series(TrendSeries::Ch1).Size()),
                periodsAtLimit * kPeriodS / 3600.0, heapGrown, residentGrownKb);
    bench::Result(QStringLiteral("Trend at its memory limit, %1 h more readings: growth")
                      .arg(periodsAtLimit * kPeriodS / 3600.0, 0, 'f', 1),
                  QStringLiteral("heap %1 bytes, resident %2 kB")
                      .arg(heapGrown, 0, 'f', 0)
                      .arg(residentGrownKb, 0, 'f', 0),
                  QStringLiteral("none"));
    return 0;
}
