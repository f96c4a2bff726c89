// Auto-find on the real window and serial layer: a full search with nothing
// answering, and with the virtual module at each rate the port object knows,
// each set against the waits the detection engine schedules.
//   bench_autofind [rate...]     (default: none, then every rate)
//
// COM1 is a link the benchmark re-points between searches: at a
// pseudo-terminal nobody answers on ("none": an adapter with no module), or
// at a fresh qx57-sim at the rate under test. COM2..COM16 have no device.

#include "BenchSupport.h"
#include "FrameCodec.h"
#include "PtyPair.h"
#include "QtSerialLibrary.h"
#include "SimProcess.h"
#include "TickCounter.h"
#include "cAutoComm.h"
#include "cComm.h"
#include "frmMain.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>

#include <cstdio>

namespace {

// The engine's rates in its order; 56000 has no line setting, so that trial
// only costs the pause between trials.
const std::vector<int> kEngineRates{300,   600,   1200,  2400,  4800,  9600,
                                    19200, 38400, 56000, 57600, 115200};
constexpr int kUnknownRate = 56000;
constexpr int kSearchTimeoutMs = 60000;

struct Search {
    double totalMs = 0;
    double answerMs = -1; // last probe sent -> end-of-burst report
    QString found;        // "COM1 @ 9600", or empty
};

// The timer waits the engine schedules for a search whose answer, if any,
// comes at `rate` on COM1: the start delay, each silent trial's reply wait
// and the pause after it, the ports that do not open, and the fetch delay.
double ScheduledWaitsMs(int rate, std::size_t probeBytes) {
    double ms = cAutoComm::kStartDelayMs;
    for (const int trial : kEngineRates) {
        if (trial == rate)
            return ms + cAutoComm::kFetchDelayMs;
        if (trial != kUnknownRate)
            ms += cAutoComm::ReplyWaitMs(probeBytes, trial);
        ms += cAutoComm::kBetweenTrialsMs;
    }
    return ms + (cAutoComm::kLastPort - cAutoComm::kFirstPort) * cAutoComm::kBetweenTrialsMs;
}

bool PointLink(const QString& link, const QString& target) {
    QFile::remove(link);
    return QFile::link(target, link);
}

Search RunSearch(frmMain& window) {
    auto* button = window.findChild<QPushButton*>(QStringLiteral("Command1"));
    QElapsedTimer clock;
    qint64 sentNs = -1, answeredNs = -1;
    const auto sent =
        QObject::connect(window.oComm(), &cComm::OnSend, [&] { sentNs = clock.nsecsElapsed(); });
    const auto answered = QObject::connect(window.oComm(), &cComm::OnComm,
                                           [&] { answeredNs = clock.nsecsElapsed(); });
    clock.start();
    bench::Click(button);
    const bool done = bench::WaitUntil([&] { return button->isEnabled(); }, kSearchTimeoutMs);
    Search search;
    search.totalMs = bench::MsSince(clock);
    QObject::disconnect(sent);
    QObject::disconnect(answered);
    if (!done)
        search.totalMs = -1;
    if (answeredNs > sentNs && sentNs >= 0) {
        search.answerMs = static_cast<double>(answeredNs - sentNs) / 1e6;
        search.found = window.findChild<QComboBox*>(QStringLiteral("ComboPort"))->currentText() +
                       QStringLiteral(" @ ") +
                       window.findChild<QComboBox*>(QStringLiteral("Combt"))->currentText();
    }
    return search;
}

} // namespace

int main(int argc, char* argv[]) {
    bench::Environment environment;
    QApplication app(argc, argv);
    QStringList cases;
    for (int i = 1; i < argc; ++i)
        cases << QString::fromLatin1(argv[i]);
    if (cases.isEmpty()) {
        cases << QStringLiteral("none");
        for (const int rate : kEngineRates)
            if (rate != kUnknownRate)
                cases << QString::number(rate);
    }

    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("COM1"));
    PtyPair nobody;
    PointLink(link, nobody.SlavePath());
    qputenv("QX57_PORTS", link.toLocal8Bit());
    QtSerialLibrary library(PortSource::FromEnvironment());
    frmMain window(library, DefaultTickCounter());
    window.show();
    const std::size_t probeBytes = CompleteFrame(QStringLiteral("00 03 00 00 00 05"))->size();

    int failures = 0;
    for (const QString& name : cases) {
        const int rate = name.toInt(); // 0 for "none"
        std::unique_ptr<SimProcess> sim;
        if (rate > 0) {
            sim = std::make_unique<SimProcess>(bench::SimArgs(rate));
            if (!bench::StartSim(*sim))
                return 1;
        }
        PointLink(link, sim ? sim->LinkPath() : nobody.SlavePath());
        const Search search = RunSearch(window);
        const QString expectedFind = rate ? QStringLiteral("COM1 @ %1").arg(rate) : QString();
        const double waits = ScheduledWaitsMs(rate, probeBytes);
        const double answer = std::max(search.answerMs, 0.0);
        const double overhead = search.totalMs - waits - answer;
        std::printf("module %-6s: %.0f ms; waits %.0f ms + answer %.0f ms + rest %.0f ms; "
                    "found %s\n",
                    qPrintable(name), search.totalMs, waits, answer, overhead,
                    search.found.isEmpty() ? "nothing" : qPrintable(search.found));
        if (search.totalMs < 0 || search.found != expectedFind) {
            std::fprintf(stderr, "search with module %s found \"%s\", expected \"%s\"\n",
                         qPrintable(name), qPrintable(search.found), qPrintable(expectedFind));
            ++failures;
            continue;
        }
        bench::Result(
            rate ? QStringLiteral("Auto-find, module at %1 Bd").arg(rate)
                 : QStringLiteral("Auto-find, nothing answering"),
            bench::Ms(search.totalMs),
            rate ? QStringLiteral("waits %1 + answer %2 + rest %3")
                       .arg(bench::Ms(waits), bench::Ms(answer), bench::Ms(overhead))
                 : QStringLiteral("waits %1 + rest %2").arg(bench::Ms(waits), bench::Ms(overhead)));
    }
    return failures == 0 ? 0 : 1;
}
