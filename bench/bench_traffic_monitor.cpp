// Cost of one traffic-monitor entry as the log grows over a shift: the time
// per AppendMonitor at several log lengths should stay flat. Wall-clock times
// on a shared machine, so they are reported, never asserted.
//   QT_QPA_PLATFORM=offscreen bench_traffic_monitor [entries per step]

#include "TrafficMonitor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>

#include <algorithm>
#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int batch = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    QPlainTextEdit box;
    box.resize(682, 107); // the monitor's size on the main window
    TrafficMonitor monitor(box);
    box.show();

    // A request and its reply: two entries, four lines.
    const QString sent = QStringLiteral("发送: \r\n00 03 00 28 00 02 45 D2");
    const QString received = QStringLiteral("接收: \r\n00 03 04 01 02 F8 00 D1 D9");
    std::printf("%12s %16s\n", "lines shown", "us per entry");
    for (int step = 0; step < 6; ++step) {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < batch; i += 2) {
            monitor.AppendMonitor(sent);
            monitor.AppendMonitor(received);
        }
        QApplication::processEvents(); // let the box lay out and paint
        const double perEntry = clock.nsecsElapsed() / 1000.0 / batch;
        std::printf("%12d %16.1f\n", box.document()->blockCount(), perEntry);
        // Grow the log in between without timing it.
        for (int i = 0; i < 10 * batch; ++i)
            monitor.AppendMonitor(sent);
    }
    return 0;
}
