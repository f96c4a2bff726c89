// The record store: storing one record (the local SQLite file on this
// machine's disk, and a PostgreSQL server on the same machine that syncs
// its writes as a real one does), and listing and searching 10,000 records.
//   bench_records [STORES] [RECORDS]    default 100 stores, 10,000 records
#include "BenchSupport.h"
#include "Connection.h"
#include "PgCluster.h"
#include "RecordStore.h"
#include "SampleRecord.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Milliseconds each Store of `count` new records took.
std::vector<double> TimeStores(RecordStore& store, int count, const QString& prefix) {
    std::vector<double> samples;
    for (int i = 0; i < count; ++i) {
        const CommissioningRecord record = SampleRecord(prefix + QString::number(i));
        QElapsedTimer clock;
        clock.start();
        // Only the Store call is on the clock; building the sample record happens before it
        // starts.
        const StoreResult result = store.Store(record);
        samples.push_back(bench::MsSince(clock));
        // A failed store is reported but its time still goes into the samples.
        if (result.outcome != StoreResult::Outcome::Stored)
            std::fprintf(stderr, "not stored: %s\n", qPrintable(result.message));
    }
    return samples;
}

// Fills a store quickly: one connection, the writes not waited for on disk.
bool Fill(QSqlDatabase& db, SqlDialect dialect, int records) {
    // Turns off waiting for the disk on this one connection, so the fill runs fast; the timed
    // stores use their own connections and are not affected.
    QSqlQuery(db).exec(dialect == SqlDialect::Sqlite
                           ? QStringLiteral("PRAGMA synchronous = OFF")
                           : QStringLiteral("SET synchronous_commit = off"));
    RecordTable table(db, dialect);
    // A true result from Prepare ends the fill, as a true problem from Insert does below.
    if (table.Prepare())
        return false;
    // One tag in a hundred is a TT-1xx one, the rest spread over other loops.
    for (int i = 0; i < records; ++i) {
        // Worked example: i = 0 gives TT-100, i = 100 gives TT-101, i = 9900 gives TT-199. Every
        // other i gives PT-i, so 10,000 records hold 100 TT-1xx tags.
        CommissioningRecord record = SampleRecord(
            i % 100 == 0 ? QStringLiteral("TT-1%1").arg(i / 100, 2, 10, QLatin1Char('0'))
                         : QStringLiteral("PT-%1").arg(i));
        // Each record is one minute older than the one before it; for example, i = 10 is dated 600
        // s before the sample time.
        record.time = record.time.addSecs(-i * 60);
        qint64 id = 0;
        if (SqlProblem problem = table.Insert(record, false, id)) {
            std::fprintf(stderr, "fill: %s\n", qPrintable(problem.detail));
            return false;
        }
    }
    return true;
}

void TimeLists(RecordStore& store, const QString& where, int records) {
    std::vector<double> all;
    std::vector<double> byTag;
    std::size_t listed = 0;
    std::size_t found = 0;
    const double cpuBefore = bench::CpuSeconds();
    // There are twenty rounds, and each round times a full list and then a search by the tag text
    // "tt-1" with no second criterion.
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer clock;
        clock.start();
        listed = store.List().records.size();
        all.push_back(bench::MsSince(clock));
        // The clock restarts so the search time leaves out the list that was just timed.
        clock.restart();
        found = store.List({QStringLiteral("tt-1"), std::nullopt}).records.size();
        byTag.push_back(bench::MsSince(clock));
    }
    // The process's own time, apart from what other programs take.
    std::printf("%s: listed %zu, found %zu by tag; CPU %.1f ms a list and a search\n",
                qPrintable(where), listed, found, (bench::CpuSeconds() - cpuBefore) * 1000 / 20);
    bench::Result(QStringLiteral("List %1 records, %2, median of 20").arg(records).arg(where),
                  bench::Ms(bench::Median(all)), QStringLiteral("≤ 50 ms"));
    bench::Result(
        QStringLiteral("Search %1 records by tag, %2, median of 20").arg(records).arg(where),
        bench::Ms(bench::Median(byTag)), QStringLiteral("≤ 50 ms"));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int stores = argc > 1 ? std::atoi(argv[1]) : 100;
    const int records = argc > 2 ? std::atoi(argv[2]) : 10'000;

    QTemporaryDir dir;
    const QStorageInfo disk(dir.path());
    std::printf("SQLite file in %s (%s on %s)\n", qPrintable(dir.path()),
                disk.fileSystemType().constData(), disk.device().constData());
    {
        // The timed stores go into their own file under store/, so the list figures below start
        // from a separate file; the block closes the store before the next one opens.
        RecordStore store(dir.filePath(QStringLiteral("store/records.sqlite")));
        const std::vector<double> samples = TimeStores(store, stores, QStringLiteral("S-"));
        std::printf("SQLite store: median %.2f ms, p95 %.2f ms\n", bench::Median(samples),
                    bench::Percentile(samples, 95));
        bench::Result(
            QStringLiteral("Store one record, local SQLite file, median of %1").arg(stores),
            bench::Ms(bench::Median(samples)), QStringLiteral("≤ 20 ms"));
    }
    {
        const QString file = dir.filePath(QStringLiteral("list/records.sqlite"));
        RecordStore(file).Open(); // makes the file
        Connection connection(QStringLiteral("QSQLITE"));
        connection.Db().setDatabaseName(file);
        if (!connection.Db().open() || !Fill(connection.Db(), SqlDialect::Sqlite, records))
            return 1;
    }
    {
        RecordStore store(dir.filePath(QStringLiteral("list/records.sqlite")));
        TimeLists(store, QStringLiteral("SQLite"), records);
    }

    // Without the PostgreSQL server programs the run ends after the SQLite figures and still
    // succeeds.
    if (PgCluster::ServerPrograms().isEmpty()) {
        std::printf("PostgreSQL is not installed: no figures for the shared store\n");
        return 0;
    }
    PgCluster server;
    QString why;
    if (!server.Create(why, true)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    // The password goes in the environment, where libpq reads it; the raw connection below sets no
    // password of its own.
    qputenv("PGPASSWORD", PgCluster::Password().toUtf8());
    QString refused;
    // The shared store also gets a local file, and the timed figure covers writing that file first
    // and then the server.
    const auto shared = RecordStore::FromAddress(
        server.Address(), refused, dir.filePath(QStringLiteral("shared/records.sqlite")));
    // This first List opens the connection and makes the tables, so that cost stays out of the
    // store samples.
    shared->List(); // the first connection and the tables
    const std::vector<double> samples = TimeStores(*shared, stores, QStringLiteral("P-"));
    std::printf(
        "PostgreSQL store (local file first, then the server): median %.2f ms, p95 %.2f ms\n",
        bench::Median(samples), bench::Percentile(samples, 95));
    bench::Result(
        QStringLiteral("Store one record, PostgreSQL on this machine, median of %1").arg(stores),
        bench::Ms(bench::Median(samples)), QStringLiteral("≤ 30 ms"));
    {
        Connection connection(QStringLiteral("QPSQL"));
        const StoreAddress address = std::get<StoreAddress>(ParseStoreAddress(server.Address()));
        connection.Db().setHostName(address.host);
        connection.Db().setPort(address.port);
        connection.Db().setUserName(address.user);
        connection.Db().setDatabaseName(address.database);
        // The timed stores already put `stores` records on the server, so filling `records -
        // stores` more brings the total to `records`: 100 + 9,900 = 10,000 by default.
        if (!connection.Db().open() ||
            !Fill(connection.Db(), SqlDialect::Postgres, records - stores))
            return 1;
    }
    TimeLists(*shared, QStringLiteral("PostgreSQL"), records);
    return 0;
}
