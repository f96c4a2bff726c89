// qx57ctl against a generic Modbus master, side by side in one run against
// the same virtual module at 9600 baud: `qx57ctl read temps` and
// `mbpoll -1` reading the same two registers (0x0028, 0x0029), each from
// process start to exit, alternating, N runs each (default 30).
//   bench_ctl [runs]
// mbpoll is a Debian package (apt install mbpoll); without it only qx57ctl
// is measured.

#include "BenchSupport.h"
#include "SimProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr int kBaud = 9600;

// User and system CPU of the children waited for so far, in milliseconds.
double ChildrenCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Milliseconds from start to exit; -1 when the program failed. `cpuMs`
// gets the CPU time it took.
double TimeRun(const QString& program, const QStringList& args, double& cpuMs) {
    const double cpuBefore = ChildrenCpuMs();
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(program, args);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s%s\n", qPrintable(program),
                     process.readAllStandardOutput().constData(),
                     process.readAllStandardError().constData());
        return -1;
    }
    const double wall = bench::MsSince(clock);
    cpuMs = ChildrenCpuMs() - cpuBefore;
    return wall;
}

} // namespace

int main(int argc, char* argv[]) {
    bench::Environment environment;
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;

    SimProcess sim(bench::SimArgs(kBaud));
    if (!bench::StartSim(sim))
        return 1;
    const QString link = sim.LinkPath();
    const QString mbpoll = QStandardPaths::findExecutable(QStringLiteral("mbpoll"));
    if (mbpoll.isEmpty())
        std::printf("mbpoll not found (apt install mbpoll): qx57ctl alone\n");

    const QStringList ctlArgs{"--port", link, "--baud", QString::number(kBaud), "read", "temps"};
    // Station 1 (mbpoll refuses address 0), RTU 9600 8N1, two holding
    // registers from 0x0028 (PDU addressing), once.
    const QStringList mbpollArgs{"-m", "rtu", "-a", "1",  "-b", QString::number(kBaud),
                                 "-d", "8",   "-s", "1",  "-P", "none",
                                 "-t", "4",   "-0", "-r", "40", "-c",
                                 "2",  "-1",  link};
    std::vector<double> ctl, ctlCpu;
    std::vector<double> generic, genericCpu;
    for (int i = 0; i < runs; ++i) {
        double cpu = 0;
        const double a = TimeRun(QStringLiteral(QX57CTL_BINARY), ctlArgs, cpu);
        if (a < 0)
            return 1;
        ctl.push_back(a);
        ctlCpu.push_back(cpu);
        if (mbpoll.isEmpty())
            continue;
        const double b = TimeRun(mbpoll, mbpollArgs, cpu);
        if (b < 0)
            return 1;
        generic.push_back(b);
        genericCpu.push_back(cpu);
    }
    // The floor: request (8 bytes) and answer (9 bytes) on the wire.
    const double wire = bench::LineTimeMs(17, kBaud);
    std::printf("qx57ctl read temps: median %.1f ms, p95 %.1f ms, CPU median %.1f ms (%d runs)\n",
                bench::Median(ctl), bench::Percentile(ctl, 95), bench::Median(ctlCpu), runs);
    if (!generic.empty())
        std::printf("mbpoll -1, same registers: median %.1f ms, p95 %.1f ms, CPU median %.1f ms; "
                    "qx57ctl/mbpoll %.2f\n",
                    bench::Median(generic), bench::Percentile(generic, 95),
                    bench::Median(genericCpu), bench::Median(ctl) / bench::Median(generic));
    bench::Result(QStringLiteral("qx57ctl read temps, start to exit, median of %1").arg(runs),
                  bench::Ms(bench::Median(ctl)),
                  generic.empty()
                      ? QStringLiteral("mbpoll not installed; wire time %1").arg(bench::Ms(wire))
                      : QStringLiteral("mbpoll -1: %1 (no slower: %2); wire time %3")
                            .arg(bench::Ms(bench::Median(generic)),
                                 bench::Median(ctl) <= bench::Median(generic)
                                     ? QStringLiteral("met")
                                     : QStringLiteral("missed"),
                                 bench::Ms(wire)));
    return 0;
}
