// Read round trip at 9600 baud on the real window and serial layer against
// the virtual module: from the click on CH1's "读取" (Command8) to CH1 showing
// the value, over N reads (default 50), set against the protocol's floor.
//   bench_round_trip [reads]
//
// Besides the total, each read is cut at three points the window exposes:
// the port object's last read that brought bytes (it restarts its silence
// timer, timerPCComm), its end-of-burst report (OnComm) and CH1's new text.

#include "BenchSupport.h"
#include "cComm.h"
#include "frmMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <random>

namespace {

constexpr int kBaud = 9600;
// Read one register: address, function, start, count, CRC.
constexpr double kRequestBytes = 8;
// Address, function, byte count, one register, CRC.
constexpr double kReplyBytes = 7;
// qx57-sim answers this long after the request's last byte would have left
// a real UART (it paces its own bytes at the line rate too).
constexpr double kSimTurnaroundMs = 4;
// The port object reports a burst this long after the last read that
// brought bytes; the reply timer fetches it this long after the report.
constexpr double kSilenceMs = 100;
constexpr double kReplyTimerMs = 300;
// What the targets allow above the floor: the event loop's and the
// drivers' latency on a shared machine.
constexpr double kMedianAllowanceMs = 35;
constexpr double kP95AllowanceMs = 50;

double MsBetween(qint64 fromNs, qint64 toNs) {
    return static_cast<double>(toNs - fromNs) / 1e6;
}

} // namespace

int main(int argc, char* argv[]) {
    bench::Environment environment;
    QApplication app(argc, argv);
    const int reads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;

    bench::WindowOnSim setup(kBaud);
    if (!setup.Ready())
        return 1;
    frmMain& window = setup.Window();
    auto* readButton = window.findChild<QPushButton*>(QStringLiteral("Command8"));
    auto* ch1 = window.findChild<QLineEdit*>(QStringLiteral("CH1"));

    QElapsedTimer clock;
    clock.start();
    qint64 lastReadNs = -1, reportNs = -1, shownNs = -1;
    // Every read that brings bytes restarts the silence timer.
    QObject::connect(&window.timerPCComm, &UiTimer::Started,
                     [&] { lastReadNs = clock.nsecsElapsed(); });
    QObject::connect(window.oComm(), &cComm::OnComm, [&] { reportNs = clock.nsecsElapsed(); });
    QObject::connect(ch1, &QLineEdit::textChanged, [&](const QString& text) {
        if (!text.trimmed().isEmpty())
            shownNs = clock.nsecsElapsed();
    });

    std::vector<double> total, toLastRead, toReport, toShown;
    // Clicks come at random moments, as a person's do.
    std::mt19937 random(57);
    int lost = 0;
    for (int i = 0; i < reads; ++i) {
        bench::RunEvents(100 + static_cast<int>(random() % 50));
        lastReadNs = reportNs = shownNs = -1;
        const qint64 clickNs = clock.nsecsElapsed();
        bench::Click(readButton);
        if (!bench::WaitUntil([&] { return shownNs >= 0; }, 3000)) {
            ++lost;
            continue;
        }
        total.push_back(MsBetween(clickNs, shownNs));
        toLastRead.push_back(MsBetween(clickNs, lastReadNs));
        toReport.push_back(MsBetween(lastReadNs, reportNs));
        toShown.push_back(MsBetween(reportNs, shownNs));
    }

    const double wire = bench::LineTimeMs(kRequestBytes, kBaud) + kSimTurnaroundMs +
                        bench::LineTimeMs(kReplyBytes, kBaud);
    const double floor = wire + kSilenceMs + kReplyTimerMs;
    std::printf("%d reads at %d baud of CH1 = \"%s\", %d lost\n", reads, kBaud,
                ch1->text().toUtf8().constData(), lost);
    std::printf("request + turnaround + reply on the wire: %.1f ms\n", wire);
    std::printf("floor: %.1f ms (wire + %.0f ms silence + %.0f ms reply timer)\n", floor,
                kSilenceMs, kReplyTimerMs);
    std::printf("median click -> last read that brought bytes: %.1f ms (wire %.1f)\n",
                bench::Median(toLastRead), wire);
    std::printf("median that read -> end-of-burst report: %.1f ms, p95 %.1f ms (silence %.0f "
                "ms)\n",
                bench::Median(toReport), bench::Percentile(toReport, 95), kSilenceMs);
    std::printf("median report -> CH1 shows the value: %.1f ms (reply timer %.0f ms)\n",
                bench::Median(toShown), kReplyTimerMs);
    if (lost > 0 || total.empty()) {
        std::fprintf(stderr, "%d of %d reads never showed a value\n", lost, reads);
        return 1;
    }
    bench::Result(QStringLiteral("Read round trip 9600 Bd, median"),
                  bench::Ms(bench::Median(total)),
                  QStringLiteral("floor %1; target <= %2")
                      .arg(bench::Ms(floor), bench::Ms(floor + kMedianAllowanceMs)));
    bench::Result(QStringLiteral("Read round trip 9600 Bd, p95"),
                  bench::Ms(bench::Percentile(total, 95)),
                  QStringLiteral("target <= %1").arg(bench::Ms(floor + kP95AllowanceMs)));
    bench::Result(QStringLiteral("  of which: last read -> burst report, median"),
                  bench::Ms(bench::Median(toReport)),
                  QStringLiteral("silence %1").arg(bench::Ms(kSilenceMs)));
    return 0;
}
