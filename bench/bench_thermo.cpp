// "类型核对" for one channel: from a reading, its set type and the module
// temperature, the voltage and what all eight types would read, ranked
// against a reference temperature. Timed per call, over readings across the
// types' ranges; the very first call also builds the functions' table. Then
// the same in the window: the dialog's table redrawn as a new reading comes
// in (the check, eight rows of cells), offscreen.
//   bench_thermo [calls per reading]

#include "BenchSupport.h"
#include "LiveReadings.h"
#include "TypeCheckDialog.h"
#include "TypeFinder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>

namespace {

struct Case {
    Thermo::Type set;
    double reading;
    double module;
    std::optional<double> reference;
};

// clang-format off
const Case kCases[] = {
    {Thermo::Type::K, 121.8, 25.0, 100.0},   // a J sensor read as K
    {Thermo::Type::K, 121.8, 25.0, std::nullopt},
    {Thermo::Type::K, 1300.0, 31.5, 1300.0}, // beyond four types' functions
    {Thermo::Type::B, 1500.0, 31.5, 1500.0},
    {Thermo::Type::T, -200.0, 20.0, -200.0},
};
// clang-format on

// Keeps the optimiser from dropping the calls.
volatile std::size_t g_sink = 0;

} // namespace

// The dialog of "类型核对" on channel 1, each reading a new one: the time
// from the reading's arrival to its table filled, per reading in µs.
std::vector<double> DialogRefreshes(int count) {
    LiveReadings readings([] {});
    readings.Take({{Field::Ch1Type, 0}, {Field::ModuleTemperature, 250}});
    TypeCheckDialog dialog(Thermo::Channels()[0], readings, nullptr);
    dialog.show();
    QElapsedTimer clock;
    std::vector<double> us;
    us.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        clock.restart();
        readings.Take({{Field::Ch1Temperature, 1218 + i % 100}});
        us.push_back(bench::MsSince(clock) * 1000);
    }
    return us;
}

int main(int argc, char* argv[]) {
    const bench::Environment environment;
    QApplication app(argc, argv);
    const int calls = argc > 1 ? std::max(100, std::atoi(argv[1])) : 10000;

    QElapsedTimer clock;
    clock.start();
    g_sink = g_sink + Thermo::CheckTypes(kCases[0].set, kCases[0].reading, kCases[0].module,
                                         kCases[0].reference)
                          ->rows.size();
    const double firstUs = bench::MsSince(clock) * 1000;

    std::vector<double> all;
    std::printf("%-6s %9s %8s %10s %12s %10s\n", "set", "reading", "module", "reference",
                "median us", "p95 us");
    for (const Case& c : kCases) {
        std::vector<double> us;
        us.reserve(static_cast<std::size_t>(calls));
        for (int i = 0; i < calls; ++i) {
            clock.restart();
            const auto check = Thermo::CheckTypes(c.set, c.reading, c.module, c.reference);
            us.push_back(bench::MsSince(clock) * 1000);
            g_sink = g_sink + check->rows.size();
        }
        std::printf("%-6s %9.1f %8.1f %10s %12.1f %10.1f\n", qPrintable(Thermo::LetterOf(c.set)),
                    c.reading, c.module,
                    c.reference ? qPrintable(QString::number(*c.reference)) : "-",
                    bench::Median(us), bench::Percentile(us, 95));
        all.insert(all.end(), us.begin(), us.end());
    }
    const auto medianAndP95 = [](const std::vector<double>& us) {
        return QStringLiteral("%1 / %2 µs")
            .arg(bench::Median(us), 0, 'f', 1)
            .arg(bench::Percentile(us, 95), 0, 'f', 1);
    };
    bench::Result(QStringLiteral("类型核对, the type table for one channel: median / p95 of %1 "
                                 "calls over five readings")
                      .arg(all.size()),
                  medianAndP95(all), QStringLiteral("≤ 1 ms"));
    bench::Result(QStringLiteral("… the first call in a process (builds the functions' table)"),
                  QStringLiteral("%1 µs").arg(firstUs, 0, 'f', 0), QStringLiteral("≤ 1 ms"));
    const std::vector<double> dialog = DialogRefreshes(std::max(100, calls / 10));
    bench::Result(QStringLiteral("… the window's dialog: a new reading to its table of eight "
                                 "types filled, median / p95 of %1")
                      .arg(dialog.size()),
                  medianAndP95(dialog), QStringLiteral("≤ 1 ms"));
    return 0;
}
