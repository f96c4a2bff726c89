// The main window's load on the machine's serial layer: the constructor,
// which builds the controls and fills the port list by probing COM1..COM100.
// N pseudo-terminals stand behind COM1..COMN (default 1); the other numbers
// have no device and fail at once.
//   bench_load [ports]
//
// The first load in a process pays for the font database and the CJK faces;
// later loads show the window's own cost. The probe is timed on its own too,
// and so is the look the port list takes each time a technician opens it.

#include "BenchSupport.h"
#include "PtyPair.h"
#include "QtSerialLibrary.h"
#include "TickCounter.h"
#include "cComm.h"
#include "frmMain.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>

#include <cstdio>

namespace {

constexpr int kRepeats = 15;

double TimeMs(const std::function<void()>& work) {
    QElapsedTimer clock;
    clock.start();
    work();
    return bench::MsSince(clock);
}

} // namespace

int main(int argc, char* argv[]) {
    bench::Environment environment;
    QApplication app(argc, argv);
    const int ports = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, cComm::kMaxPortNumber) : 1;

    std::vector<std::unique_ptr<PtyPair>> lines;
    QStringList paths;
    for (int i = 0; i < ports; ++i) {
        lines.push_back(std::make_unique<PtyPair>());
        paths << lines.back()->SlavePath();
    }
    qputenv("QX57_PORTS", paths.join(u',').toLocal8Bit());

    QtSerialLibrary library(PortSource::FromEnvironment());
    const auto load = [&library] { frmMain window(library, DefaultTickCounter()); };
    const double cold = TimeMs(load);
    std::vector<double> warm, probe, look;
    for (int i = 0; i < kRepeats; ++i)
        warm.push_back(TimeMs(load));
    cComm port(library);
    for (int i = 0; i < kRepeats; ++i) {
        std::vector<std::int32_t> found;
        probe.push_back(TimeMs([&] { port.GetComPortList(found); }));
    }
    frmMain window(library, DefaultTickCounter());
    window.show();
    auto* list = window.findChild<QComboBox*>(QStringLiteral("ComboPort"));
    for (int i = 0; i < kRepeats; ++i) {
        look.push_back(TimeMs([list] { list->showPopup(); }));
        list->hidePopup();
    }
    std::printf("%d of 100 port numbers on pseudo-terminals: first load %.1f ms, later loads "
                "median %.1f ms, the probe of 1..100 alone median %.2f ms\n",
                ports, cold, bench::Median(warm), bench::Median(probe));
    const QString mapped = QStringLiteral("%1 of 100 ports present").arg(ports);
    bench::Result(QStringLiteral("Main window load, first in process (%1)").arg(mapped),
                  bench::Ms(cold), QStringLiteral("target < 50 ms"));
    bench::Result(QStringLiteral("Main window load, again (%1), median").arg(mapped),
                  bench::Ms(bench::Median(warm)), QStringLiteral("target < 50 ms"));
    bench::Result(QStringLiteral("  of which: probe of COM1..100 (%1), median").arg(mapped),
                  bench::Ms(bench::Median(probe)), QString());
    bench::Result(QStringLiteral("Port list opened, look again included (%1), median").arg(mapped),
                  bench::Ms(bench::Median(look)), QStringLiteral("target < 50 ms"));
    return 0;
}
