// Measures the start-up hand-over of the real binary on an X server: from the
// splash appearing to the main window appearing (designed 1.5 s) and to the
// splash going (designed 2.0 s). Wall-clock times on a shared machine, so they
// are reported, never asserted.
//   bench_startup [runs]

#include "BenchSupport.h"
#include "PtyPair.h"
#include "StartupRun.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>

namespace {

qint64 Median(QList<qint64> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    if (const QString missing = StartupRun::MissingProgram(); !missing.isEmpty()) {
        std::printf("skipped: %s is not installed\n", qPrintable(missing));
        return 0;
    }

    QList<qint64> toMain, toSplashGone;
    for (int i = 0; i < runs; ++i) {
        PtyPair pty;
        StartupRun run;
        if (!bench::StartUntilSplashGone(run, QStringLiteral(QX57_BINARY), pty.SlavePath(), i + 1))
            return 1;
        const qint64 splash = bench::MsTo(run, "shown frmSplash");
        toMain.append(bench::MsTo(run, "shown frmMain") - splash);
        toSplashGone.append(bench::MsTo(run, "hidden frmSplash") - splash);
        std::printf("run %d: main window after %lld ms, splash gone after %lld ms\n", i + 1,
                    static_cast<long long>(toMain.last()),
                    static_cast<long long>(toSplashGone.last()));
    }
    std::printf("median of %d: main window after %lld ms (designed 1500), splash gone after "
                "%lld ms (designed 2000)\n",
                runs, static_cast<long long>(Median(toMain)),
                static_cast<long long>(Median(toSplashGone)));
    return 0;
}
