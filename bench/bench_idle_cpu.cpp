// CPU of the process running the real window with its port open on the
// virtual module and nothing happening, over N seconds (default 30).
//   bench_idle_cpu [seconds]
//
// What runs while idle: the monitor's blinking caret, and the event loop's
// watch on the serial device, which wakes only when bytes come. The window's
// two timers (the port object's silence timer and the reply timer) tick only
// around a burst; their ticks are counted. Two more runs of the same length
// part the rest: one with the caret blink off, one with the port closed again.

#include "BenchSupport.h"
#include "frmMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>

#include <cstdio>

namespace {
constexpr int kBaud = 9600;
constexpr int kSettleMs = 2000;
// Runs the event loop for `seconds` and returns the CPU it took, in percent
// of one core.
double IdlePercent(int seconds, int& ticks, const char* state) {
    ticks = 0;
    QElapsedTimer wall;
    const double cpuBefore = bench::CpuSeconds();
    wall.start();
    bench::RunEvents(seconds * 1000);
    const double cpu = bench::CpuSeconds() - cpuBefore;
    const double wallSeconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    std::printf("%.1f s idle with the port %s: %.3f s CPU, %d timer ticks\n", wallSeconds, state,
                cpu, ticks);
    return 100.0 * cpu / wallSeconds;
}

} // namespace

int main(int argc, char* argv[]) {
    bench::Environment environment;
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;

    bench::WindowOnSim setup(kBaud);
    if (!setup.Ready())
        return 1;
    const int flashMs = QApplication::cursorFlashTime();
    int ticks = 0;
    QObject::connect(&setup.Window().timerPCComm, &UiTimer::Tick, [&] { ++ticks; });
    QObject::connect(&setup.Window().Timer1, &UiTimer::Tick, [&] { ++ticks; });
    bench::RunEvents(kSettleMs); // let the first paint and font loading pass

    const double open = IdlePercent(seconds, ticks, "open");
    // The monitor holds the focus from the start, so its caret blinks twice a
    // second and repaints; without the blink is what the rest costs.
    QApplication::setCursorFlashTime(0);
    bench::RunEvents(kSettleMs);
    const double steadyCaret = IdlePercent(seconds, ticks, "open, caret not blinking");
    QApplication::setCursorFlashTime(flashMs);
    // The same window with the port closed again: what the open port costs is the difference.
    bench::Click(setup.Window().findChild<QPushButton*>(QStringLiteral("cmdClosePort")));
    bench::RunEvents(kSettleMs);
    const double closed = IdlePercent(seconds, ticks, "closed");
    const int closedTicks = ticks;
    bench::Result(QStringLiteral("CPU, port open and idle, %1 s").arg(seconds),
                  QStringLiteral("%1 % of one core").arg(open, 0, 'f', 3),
                  QStringLiteral("target <= 0.15 %"));
    bench::Result(QStringLiteral("  same, caret blink off (diagnostic)"),
                  QStringLiteral("%1 % of one core").arg(steadyCaret, 0, 'f', 3),
                  QStringLiteral("the blink costs the difference"));
    bench::Result(
        QStringLiteral("  same window, port closed"),
        QStringLiteral("%1 % of one core, %2 timer ticks").arg(closed, 0, 'f', 3).arg(closedTicks),
        QStringLiteral("no timer ticking"));
    return 0;
}
