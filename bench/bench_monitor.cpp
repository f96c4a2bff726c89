// The traffic monitor over a long session. First in the real window: the
// time to append an entry early on against the time at the 100,000th, and
// the memory each entry keeps (the log keeps 100,000 entries; beyond that
// each append also drops the oldest, which a run past 100,000 times). Then the monitor
// alone on a bare text box: the time per entry at growing log lengths, which
// should stay flat.
//   bench_monitor [entries] [entries per step of the bare box]
//
// Entries alternate between a sent and a received frame, as a session of
// reads writes them. In the window, a thousand entries at the start, before a
// tenth of the total and at the end are timed, each followed by a repaint
// (a person sees every entry).

#include "BenchSupport.h"
#include "FrameCodec.h"
#include "PtyPair.h"
#include "QtSerialLibrary.h"
#include "TickCounter.h"
#include "TrafficMonitor.h"
#include "frmMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>

#include <algorithm>
#include <cstdio>
#include <map>
#include <unistd.h>

namespace {

// Entries timed at each point of the log, for a median.
constexpr int kWindow = 1000;
// Between the timed stretches the window repaints this seldom, to keep the run short.
constexpr int kFillRepaintEvery = 100;

struct Samples {
    std::vector<double> append; // the call alone, us
    std::vector<double> shown;  // the call and the repaint that follows, us
};

QString Entry(int i) {
    // Read CH1 and its answer (25.3 degrees).
    static const QString sent = QStringLiteral("发送: \r\n") +
                                GetHEXString(*CompleteFrame(QStringLiteral("00 03 00 00 00 01")));
    static const QString received = QStringLiteral("接收: \r\n") +
                                    GetHEXString(*CompleteFrame(QStringLiteral("00 03 02 00 FD")));
    return i % 2 ? received : sent;
}

// The monitor on a bare text box of the window's monitor size: a table of the
// time per entry, each step timing `batch` entries, then growing the log by
// ten times as many untimed.
void BareBoxTable(int batch) {
    QPlainTextEdit box;
    box.resize(682, 107);
    TrafficMonitor monitor(box);
    box.show();
    std::printf("the monitor alone on a bare text box:\n%12s %16s\n", "lines shown",
                "us per entry");
    for (int step = 0; step < 6; ++step) {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < batch; ++i)
            monitor.AppendMonitor(Entry(i));
        QApplication::processEvents(); // let the box lay out and paint
        const double perEntry = static_cast<double>(clock.nsecsElapsed()) / 1e3 / batch;
        std::printf("%12d %16.1f\n", box.document()->blockCount(), perEntry);
        for (int i = 0; i < 10 * batch; ++i)
            monitor.AppendMonitor(Entry(i));
    }
}

} // namespace

int main(int argc, char* argv[]) {
    bench::Environment environment;
    QApplication app(argc, argv);
    const int entries = argc > 1 ? std::max(10 * kWindow, std::atoi(argv[1])) : 100000;
    const int batch = argc > 2 ? std::max(2, std::atoi(argv[2])) : 2000;

    PtyPair line; // COM1, so the load finds a port and asks nothing
    qputenv("QX57_PORTS", line.SlavePath().toLocal8Bit());
    QtSerialLibrary library(PortSource::FromEnvironment());
    frmMain window(library, DefaultTickCounter());
    window.show();
    bench::RunEvents(200);

    // Entries 1..1000, then the thousand before entries/10 and before the last.
    const std::vector<int> windowEnds{kWindow, entries / 10, entries};
    std::map<int, Samples> samples;
    const double heapBefore = bench::HeapBytes();
    const long residentBefore = bench::ResidentOf(getpid()).totalKb;
    QElapsedTimer clock;
    for (int i = 1; i <= entries; ++i) {
        const auto end = std::lower_bound(windowEnds.begin(), windowEnds.end(), i);
        const bool measured = end != windowEnds.end() && i > *end - kWindow;
        clock.start();
        window.AppendMonitor(Entry(i));
        const double appendUs = static_cast<double>(clock.nsecsElapsed()) / 1e3;
        if (measured) {
            QCoreApplication::processEvents(); // the repaint
            samples[*end].append.push_back(appendUs);
            samples[*end].shown.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e3);
        } else if (i % kFillRepaintEvery == 0) {
            QCoreApplication::processEvents();
        }
    }
    const double heapPerEntry = (bench::HeapBytes() - heapBefore) / entries;
    const double residentPerEntry =
        1024.0 * static_cast<double>(bench::ResidentOf(getpid()).totalKb - residentBefore) /
        entries;

    for (const int end : windowEnds)
        std::printf("entries %d..%d: append median %.1f us, with the repaint %.1f us\n",
                    end - kWindow + 1, end, bench::Median(samples[end].append),
                    bench::Median(samples[end].shown));
    std::printf("memory per entry: %.0f bytes of heap, %.0f bytes resident\n", heapPerEntry,
                residentPerEntry);
    const auto versus = [&](const std::vector<double> Samples::*which) {
        const double early = bench::Median(samples[kWindow].*which);
        const double late = bench::Median(samples[entries].*which);
        return QStringLiteral("%1 us vs %2 us (%3x)")
            .arg(late, 0, 'f', 0)
            .arg(early, 0, 'f', 0)
            .arg(late / early, 0, 'f', 2);
    };
    bench::Result(QStringLiteral("Monitor append, entry %1 vs entry 1").arg(entries),
                  versus(&Samples::append),
                  QStringLiteral("target within 2x; medians of %1 entries").arg(kWindow));
    bench::Result(QStringLiteral("  same, with the repaint"), versus(&Samples::shown),
                  QStringLiteral("target within 2x"));
    bench::Result(QStringLiteral("Monitor memory per entry"),
                  QStringLiteral("%1 B heap, %2 B resident")
                      .arg(heapPerEntry, 0, 'f', 0)
                      .arg(residentPerEntry, 0, 'f', 0),
                  QStringLiteral("entry of ~30 characters; the newest 100,000 kept"));

    BareBoxTable(batch);
    return 0;
}
