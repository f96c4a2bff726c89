// Start-up of the real qx57 binary on a private X server: the time from its
// start to the splash and to the main window (shown once its load has
// finished; the splash holds it back 1.5 s by design), and the resident
// memory once the splash has gone, CJK fonts loaded.
//   bench_resident [runs]     (default 3; figures are medians)

#include "BenchSupport.h"
#include "PtyPair.h"
#include "StartupRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <map>
#include <unistd.h>

namespace {

// Memory settles after the hand-over: the splash's pixmap goes with it.
constexpr int kSettleMs = 1000;

// The qx57 this process started: the child named qx57.
long ChildPid() {
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ..."
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (close < 0 || rest.size() < 2 || rest[1].toLong() != getpid())
            continue;
        if (line.mid(line.indexOf('(') + 1, close - line.indexOf('(') - 1) == "qx57")
            return entry.toLong();
    }
    return -1;
}

// Resident KiB per mapped file (anonymous memory under "[anon]"), largest
// first: where the memory goes.
std::vector<std::pair<long, QString>> ResidentByMapping(long pid) {
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    std::map<QString, long> kb;
    if (!smaps.open(QIODevice::ReadOnly))
        return {};
    QString current;
    for (const QByteArray& raw : smaps.readAll().split('\n')) {
        const QList<QByteArray> words = raw.simplified().split(' ');
        if (words.size() >= 5 && words[0].contains('-') && !words[0].endsWith(':'))
            current = words.size() > 5 ? QString::fromUtf8(words[5]) : QStringLiteral("[anon]");
        else if (words.size() >= 2 && words[0] == "Rss:")
            kb[current] += words[1].toLong();
    }
    std::vector<std::pair<long, QString>> sorted;
    for (const auto& [path, size] : kb)
        sorted.emplace_back(size, path);
    std::sort(sorted.rbegin(), sorted.rend());
    return sorted;
}

void PrintLargestMappings(long pid) {
    const auto mappings = ResidentByMapping(pid);
    long cjkKb = 0;
    for (const auto& [kb, path] : mappings)
        if (path.contains(QLatin1String("CJK")))
            cjkKb += kb;
    std::printf("  CJK font files resident: %.1f MiB; largest mappings:\n", cjkKb / 1024.0);
    for (std::size_t i = 0; i < std::min<std::size_t>(10, mappings.size()); ++i)
        std::printf("  %6.1f MiB  %s\n", mappings[i].first / 1024.0,
                    mappings[i].second.toUtf8().constData());
}

} // namespace

int main(int argc, char* argv[]) {
    bench::Environment environment;
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    if (const QString missing = StartupRun::MissingProgram(); !missing.isEmpty()) {
        std::printf("skipped: %s is not installed\n", qPrintable(missing));
        return 0;
    }

    std::vector<double> toSplash, toMain, total, anon, file;
    for (int i = 0; i < runs; ++i) {
        PtyPair pty;
        StartupRun run;
        if (!bench::StartUntilSplashGone(run, QStringLiteral(QX57_BINARY), pty.SlavePath(), i + 1))
            return 1;
        run.WaitForLine(QStringLiteral("never comes"), kSettleMs);
        const long pid = ChildPid();
        const bench::Resident resident = bench::ResidentOf(pid);
        if (resident.totalKb < 0) {
            std::fprintf(stderr, "run %d: no memory figures for qx57 (pid %ld)\n", i + 1, pid);
            return 1;
        }
        toSplash.push_back(static_cast<double>(bench::MsTo(run, "shown frmSplash")));
        toMain.push_back(static_cast<double>(bench::MsTo(run, "shown frmMain")));
        total.push_back(resident.totalKb / 1024.0);
        anon.push_back(resident.anonKb / 1024.0);
        file.push_back(resident.fileKb / 1024.0);
        std::printf("run %d: splash after %.0f ms, main window after %.0f ms; resident %.1f MiB "
                    "(%.1f private, %.1f mapped files)\n",
                    i + 1, toSplash.back(), toMain.back(), total.back(), anon.back(), file.back());
        if (i == 0)
            PrintLargestMappings(pid);
    }
    bench::Result(QStringLiteral("Start -> splash shown, median of %1").arg(runs),
                  bench::Ms(bench::Median(toSplash)), QString());
    bench::Result(QStringLiteral("Start -> main window loaded and shown"),
                  bench::Ms(bench::Median(toMain)),
                  QStringLiteral("1500 ms of it is the splash's designed hold"));
    bench::Result(QStringLiteral("Resident memory after start-up"),
                  QStringLiteral("%1 MiB (%2 private + %3 mapped files)")
                      .arg(bench::Median(total), 0, 'f', 1)
                      .arg(bench::Median(anon), 0, 'f', 1)
                      .arg(bench::Median(file), 0, 'f', 1),
                  QStringLiteral("target <= 45 MB"));
    return 0;
}
