// A production floor storing into one record store at once: two benches
// running `qx57ctl apply --each`, each on a virtual module of its own with
// a technician pressing Enter for the next module every 1.5 s, and the
// window's record keeper storing a record a second. At the end every record
// a bench or the window was told is kept is in the store once, and none is
// there twice.
//   bench_floor [MINUTES] [local | pg | pg-outage]
// local: the local SQLite file alone (default). pg: a PostgreSQL server of
// the bench's own. pg-outage: the server is stopped for a minute in the
// middle, so records wait in the local file and must arrive once.
#include "BenchSupport.h"
#include "PgCluster.h"
#include "RecordKeeper.h"
#include "RecordStore.h"
#include "SampleRecord.h"
#include "SimProcess.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <deque>
#include <map>

namespace {

constexpr int kEnterEveryMs = 1500;
constexpr int kWindowStoreEveryMs = 1000;

// One bench: qx57ctl apply --each on its own module, fed Enter on a timer.
struct Bench {
    QString prefix;
    SimProcess sim{{QStringLiteral("--no-drift")}};
    QProcess ctl;
    QByteArray out;
    int modules = 0;
    int recorded = 0; // modules whose record the bench was told is kept

    void Take() {
        out += ctl.readAllStandardOutput();
        qsizetype end = 0;
        while ((end = out.indexOf('\n')) >= 0) {
            const QJsonObject line = QJsonDocument::fromJson(out.left(end)).object();
            out.remove(0, end + 1);
            if (!line.contains(QStringLiteral("module")))
                continue;
            ++modules;
            if (!line.value(QStringLiteral("record")).isNull())
                ++recorded;
        }
    }
};

// How often each tag of `prefix`-1 .. `prefix`-count is in the store:
// missing ones and ones there more than once.
void Check(const std::map<QString, int>& counts, const QString& prefix, int count, int& missing,
           int& twice) {
    for (int n = 1; n <= count; ++n) {
        const auto found = counts.find(prefix + QString::number(n));
        const int times = found == counts.end() ? 0 : found->second;
        missing += times == 0;
        twice += times > 1;
    }
}

} // namespace

int main(int argc, char** argv) {
    bench::Environment environment;
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int minutes = args.size() > 1 ? args.at(1).toInt() : 10;
    const QString mode = args.value(2, QStringLiteral("local"));
    const bool shared = mode.startsWith(QLatin1String("pg"));
    const bool outage = mode == QLatin1String("pg-outage");

    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    const QString localFile = DefaultRecordFile();
    std::unique_ptr<PgCluster> server;
    if (shared) {
        QString why;
        server = PgCluster::ForTest(home.filePath(QStringLiteral("no-pgpass")), why);
        if (!server) {
            std::fprintf(stderr, "no server: %s\n", qPrintable(why));
            return 1;
        }
    }
    const QString address = server ? server->Address() : QString();

    const QString profile = home.filePath(QStringLiteral("profile.ini"));
    {
        QFile file(profile);
        if (!file.open(QIODevice::WriteOnly) || file.write("[module]\noffset1 = 0.5\n") < 0)
            return 1;
    }
    Bench benches[2];
    benches[0].prefix = QStringLiteral("A-");
    benches[1].prefix = QStringLiteral("B-");
    for (Bench& bench : benches) {
        if (!bench::StartSim(bench.sim))
            return 1;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QX57_PORTS"), bench.sim.LinkPath());
        bench.ctl.setProcessEnvironment(env);
        // What a bench tells its technician: kept for a look after the run.
        bench.ctl.setStandardErrorFile(home.filePath(bench.prefix + QStringLiteral("stderr.txt")));
        QStringList ctlArgs{QStringLiteral("--json"),
                            QStringLiteral("apply"),
                            profile,
                            QStringLiteral("--each"),
                            QStringLiteral("--tag"),
                            bench.prefix + QStringLiteral("{n}")};
        if (!address.isEmpty())
            ctlArgs << QStringLiteral("--store") << address;
        QObject::connect(&bench.ctl, &QProcess::readyReadStandardOutput,
                         [&bench] { bench.Take(); });
        bench.ctl.start(QStringLiteral(QX57CTL_BINARY), ctlArgs);
        if (!bench.ctl.waitForStarted())
            return 1;
    }
    QTimer enter;
    QObject::connect(&enter, &QTimer::timeout, [&] {
        for (Bench& bench : benches)
            bench.ctl.write("\n");
    });
    enter.start(kEnterEveryMs);

    RecordKeeper keeper(address, localFile);
    int windowStores = 0;
    int windowKept = 0;
    std::vector<double> windowMs;
    std::deque<QElapsedTimer> storing; // answered in the order asked
    QObject::connect(&keeper, &RecordKeeper::Stored, [&](const StoreResult& result) {
        windowMs.push_back(bench::MsSince(storing.front()));
        storing.pop_front();
        if (result.outcome != StoreResult::Outcome::NotStored)
            ++windowKept;
        else
            std::fprintf(stderr, "window: not stored: %s\n", qPrintable(result.message));
    });
    QTimer windowTimer;
    QObject::connect(&windowTimer, &QTimer::timeout, [&] {
        storing.emplace_back().start();
        keeper.Store(SampleRecord(QStringLiteral("W-%1").arg(++windowStores)));
    });
    windowTimer.start(kWindowStoreEveryMs);

    const int runMs = minutes * 60'000;
    if (outage) {
        bench::RunEvents(runMs / 2 - 30'000);
        QString why;
        if (!server->Stop(why))
            std::fprintf(stderr, "stop: %s\n", qPrintable(why));
        std::fprintf(stderr, "server stopped\n");
        bench::RunEvents(60'000);
        if (!server->Start(why))
            std::fprintf(stderr, "start: %s\n", qPrintable(why));
        std::fprintf(stderr, "server started\n");
        bench::RunEvents(runMs / 2 - 30'000);
    } else {
        bench::RunEvents(runMs);
    }
    enter.stop();
    windowTimer.stop();
    for (Bench& bench : benches) {
        bench.ctl.closeWriteChannel(); // the end of input ends the bench
        bench.ctl.waitForFinished(30'000);
        bench.Take();
    }
    bench::WaitUntil([&] { return windowMs.size() == std::size_t(windowStores); }, 60'000);

    // What still waits goes with the next store of any writer: one more.
    std::map<QString, int> counts;
    QString why;
    auto store = RecordStore::FromAddress(address, why, localFile);
    if (!store) {
        std::fprintf(stderr, "store: %s\n", qPrintable(why));
        return 1;
    }
    if (store->Shared()) {
        if (const QString failed = store->SendWaiting(); !failed.isEmpty())
            std::fprintf(stderr, "send: %s\n", qPrintable(failed));
        for (const char* prefix : {"A-", "B-", "W-"})
            for (const QString& row : server->TagCounts(QString::fromLatin1(prefix)))
                counts[row.section(u'|', 0, 0)] = row.section(u'|', 1).toInt();
    } else {
        const ListResult list = store->List();
        for (const RecordSummary& record : list.records)
            ++counts[record.tag];
    }
    if (qEnvironmentVariableIsSet("BENCH_FLOOR_KEEP")) {
        home.setAutoRemove(false);
        std::fprintf(stderr, "kept: %s\n", qPrintable(home.path()));
    }
    int missing = 0;
    int twice = 0;
    for (const Bench& bench : benches)
        Check(counts, bench.prefix, bench.recorded, missing, twice);
    Check(counts, QStringLiteral("W-"), windowKept, missing, twice);
    const int stored = benches[0].recorded + benches[1].recorded + windowKept;
    std::printf("benches: %d and %d modules, %d and %d records kept; window: %d of %d kept; "
                "store holds %zu tags\n",
                benches[0].modules, benches[1].modules, benches[0].recorded, benches[1].recorded,
                windowKept, windowStores, counts.size());
    bench::Result(QStringLiteral("%1 min, two benches and the window storing at once (%2): "
                                 "records kept / lost / twice")
                      .arg(minutes)
                      .arg(mode),
                  QStringLiteral("%1 / %2 / %3").arg(stored).arg(missing).arg(twice),
                  QStringLiteral("none lost, none twice"));
    bench::Result(QStringLiteral("… the window's store, median (p95) (%1)").arg(mode),
                  QStringLiteral("%1 (%2)").arg(bench::Ms(bench::Median(windowMs)),
                                                bench::Ms(bench::Percentile(windowMs, 95))),
                  QString());
    return missing == 0 && twice == 0 ? 0 : 1;
}
