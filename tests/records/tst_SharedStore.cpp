// The shared store on a real PostgreSQL server that the test starts itself:
// benches storing at once, the server going away and coming back, a record
// that waited arriving once under the identity it was made with, and a
// server that stops answering (a proxy that goes quiet, a table locked by
// another session), which costs one bounded wait. What the server holds is
// read with its own client (psql), not through the store.
#include "PgCluster.h"
#include "QuietProxy.h"
#include "RecordStore.h"
#include "SampleRecord.h"
#include "TestFiles.h"
#include "Writers.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <thread>

namespace {

// A bound short enough for a test, long enough for a loaded machine's server.
constexpr int kTestWaitMs = 3000;

QStringList TagsOf(const ListResult& list, bool waiting) {
    QStringList tags;
    for (const RecordSummary& record : list.records)
        if (record.waiting == waiting)
            tags << record.tag;
    return tags;
}

} // namespace

class TestSharedStore : public QObject {
    Q_OBJECT

    std::unique_ptr<PgCluster> server_;
    QTemporaryDir dir_;

    QString LocalFile(const char* name) const {
        return dir_.filePath(QString::fromLatin1(name) + QStringLiteral("/records.sqlite"));
    }

private slots:
    void initTestCase() {
        if (PgCluster::ServerPrograms().isEmpty())
            QSKIP("PostgreSQL is not installed (scripts/install-deps installs postgresql)");
        QString why;
        server_ = PgCluster::ForTest(dir_.filePath(QStringLiteral("no-pgpass")), why);
        QVERIFY2(server_, qPrintable(why));
    }

    void thePasswordComesFromPgpassOrPgpassword_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("PGPASSWORD") << "PGPASSWORD";
        QTest::newRow("pgpass") << "pgpass";
        QTest::newRow("none") << "none";
    }
    void thePasswordComesFromPgpassOrPgpassword() {
        QFETCH(QString, how);
        const QString pgpass = dir_.filePath(QStringLiteral("pgpass-") + how);
        QFile file(pgpass);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (how == QLatin1String("pgpass"))
            file.write(QStringLiteral("127.0.0.1:*:records:qx57:%1\n")
                           .arg(PgCluster::Password())
                           .toUtf8());
        file.close();
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        qputenv("PGPASSFILE", QFile::encodeName(pgpass));
        if (how != QLatin1String("PGPASSWORD"))
            qunsetenv("PGPASSWORD");

        RecordStore store(std::get<StoreAddress>(ParseStoreAddress(server_->Address())),
                          LocalFile("password"));
        const StoreResult stored = store.Store(SampleRecord(QStringLiteral("PW-") + how));

        qputenv("PGPASSWORD", PgCluster::Password().toUtf8());
        qputenv("PGPASSFILE", QFile::encodeName(dir_.filePath(QStringLiteral("no-pgpass"))));
        if (how == QLatin1String("none")) {
            QCOMPARE(stored.outcome, StoreResult::Outcome::KeptLocally);
            QVERIFY2(stored.message.contains(QStringLiteral("无法连接记录服务器")),
                     qPrintable(stored.message));
            QCOMPARE(server_->TagCounts(QStringLiteral("PW-none")), QStringList());
        } else {
            QCOMPARE(stored.outcome, StoreResult::Outcome::Stored);
            QCOMPARE(server_->TagCounts(QStringLiteral("PW-") + how),
                     QStringList{"PW-" + how + "|1"});
        }
    }

    void twoBenchesAtOnceLoseNothing() {
        const int count = 100;
        QString why;
        QVERIFY2(RunWritersAtOnce({QStringLiteral("BENCH1"), QStringLiteral("BENCH2")}, count,
                                  LocalFile("benches"), server_->Address(), why),
                 qPrintable(why));
        QStringList expected;
        for (const char* bench : {"BENCH1", "BENCH2"})
            for (int i = 0; i < count; ++i)
                expected << QStringLiteral("%1-%2|1").arg(QLatin1String(bench)).arg(i);
        expected.sort();
        QCOMPARE(server_->TagCounts(QStringLiteral("BENCH")), expected);
        QCOMPARE(WaitingTags(LocalFile("benches")), QStringList());
    }

    void recordsWaitWhileTheServerIsDownAndArriveOnce() {
        const QString local = LocalFile("restart");
        QString message;
        const auto store = RecordStore::FromAddress(server_->Address(), message, local);
        QVERIFY(store && store->Shared());
        QCOMPARE(store->Store(SampleRecord(QStringLiteral("RESTART-A"))).outcome,
                 StoreResult::Outcome::Stored);

        QString why;
        QVERIFY2(server_->Stop(why), qPrintable(why));
        const StoreResult kept = store->Store(SampleRecord(QStringLiteral("RESTART-B")));
        QCOMPARE(kept.outcome, StoreResult::Outcome::KeptLocally);
        QVERIFY2(kept.message.contains(QStringLiteral("无法连接记录服务器")) &&
                     kept.message.contains(local) &&
                     kept.message.contains(QStringLiteral("下次保存时发送")),
                 qPrintable(kept.message));
        QCOMPARE(WaitingTags(local), QStringList{"RESTART-B"});
        // The list says the server was not had, and shows this bench's own
        // records, the one still to be sent marked.
        const ListResult down = store->List();
        QVERIFY(!down.ok);
        QVERIFY2(down.message.contains(QStringLiteral("无法连接记录服务器")) &&
                     down.message.contains(local),
                 qPrintable(down.message));
        QCOMPARE(TagsOf(down, true), QStringList{"RESTART-B"});
        QCOMPARE(TagsOf(down, false), QStringList{"RESTART-A"});

        QVERIFY2(server_->Start(why), qPrintable(why));
        const StoreResult after = store->Store(SampleRecord(QStringLiteral("RESTART-C")));
        QCOMPARE(after.outcome, StoreResult::Outcome::Stored);
        QCOMPARE(after.message, QString());
        QCOMPARE(server_->TagCounts(QStringLiteral("RESTART")),
                 (QStringList{"RESTART-A|1", "RESTART-B|1", "RESTART-C|1"}));
        QCOMPARE(WaitingTags(local), QStringList());

        // The list and a record come from the server.
        const ListResult list = store->List({QStringLiteral("RESTART"), std::nullopt});
        QVERIFY(list.ok);
        QCOMPARE(TagsOf(list, false), (QStringList{"RESTART-C", "RESTART-B", "RESTART-A"}));
        QCOMPARE(list.records.front().uid, after.uid);
        QCOMPARE(store->Load(after.uid).record->tag, QStringLiteral("RESTART-C"));
    }

    // A record has one identity from the moment it is made: while it waits
    // it is listed and found by it, marked waiting, and on the server it
    // is the same record, listed once.
    void aWaitingRecordKeepsItsIdentity() {
        const QString local = LocalFile("identity");
        QuietProxy proxy(QUrl(server_->Address()).port(), QuietProxy::Mode::Forward);
        QVERIFY(proxy.Port() > 0);
        QString message;
        const auto store = RecordStore::FromAddress(proxy.Address(server_->Address()), message,
                                                    local, kTestWaitMs);
        QCOMPARE(store->Store(SampleRecord(QStringLiteral("ONE-A"))).outcome,
                 StoreResult::Outcome::Stored);

        proxy.GoQuiet();
        const CommissioningRecord waiting = SampleRecord(QStringLiteral("ONE-B"));
        const StoreResult kept = store->Store(waiting);
        QCOMPARE(kept.outcome, StoreResult::Outcome::KeptLocally);
        QVERIFY2(kept.message.contains(QStringLiteral("3 秒内没有应答")) &&
                     kept.message.contains(ShortIdentity(waiting.uid)),
                 qPrintable(kept.message));

        // Listed and found by the server's side as well, while it is back.
        RecordStore back(std::get<StoreAddress>(ParseStoreAddress(server_->Address())), local,
                         kTestWaitMs);
        const ListResult list = back.List({QStringLiteral("ONE-"), std::nullopt});
        QVERIFY2(list.ok, qPrintable(list.message));
        QCOMPARE(TagsOf(list, true), QStringList{"ONE-B"});
        QCOMPARE(TagsOf(list, false), QStringList{"ONE-A"});
        QCOMPARE(list.records.front().uid, waiting.uid);
        const LoadResult found = back.Find(ShortIdentity(waiting.uid));
        QVERIFY2(found.record && found.record->waiting, qPrintable(found.message));

        // Sent with the next record: the same record on the server, once.
        QCOMPARE(back.SendWaiting(), QString());
        const LoadResult sent = back.Find(ShortIdentity(waiting.uid));
        QVERIFY2(sent.record && !sent.record->waiting, qPrintable(sent.message));
        QCOMPARE(sent.record->uid, waiting.uid);
        QCOMPARE(TagsOf(back.List({QStringLiteral("ONE-"), std::nullopt}), false),
                 (QStringList{"ONE-B", "ONE-A"}));
        QCOMPARE(server_->TagCounts(QStringLiteral("ONE-")), (QStringList{"ONE-A|1", "ONE-B|1"}));
    }

    // A server that took the connection and then stopped answering, or
    // that answers but whose table another session holds locked: every
    // operation ends after one bounded wait, and the record waits locally.
    void aServerThatStopsAnsweringCostsOneWait_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("quiet with the connection kept") << "kept";
        QTest::newRow("quiet once logged in") << "login";
        QTest::newRow("table locked") << "lock";
    }
    void aServerThatStopsAnsweringCostsOneWait() {
        QFETCH(QString, how);
        const QString local = LocalFile(qPrintable(QStringLiteral("quiet-") + how));
        QuietProxy proxy(QUrl(server_->Address()).port(), how == QLatin1String("login")
                                                              ? QuietProxy::Mode::QuietAfterLogin
                                                              : QuietProxy::Mode::Forward);
        QVERIFY(proxy.Port() > 0);
        QString message;
        const auto store = RecordStore::FromAddress(proxy.Address(server_->Address()), message,
                                                    local, kTestWaitMs);
        // Made, and some stored already, with every operation answered.
        const QString prefix = QStringLiteral("QUIET-%1-").arg(how);
        QCOMPARE(store->Store(SampleRecord(prefix + u'A')).outcome,
                 how == QLatin1String("login") ? StoreResult::Outcome::KeptLocally
                                               : StoreResult::Outcome::Stored);
        std::unique_ptr<QProcess> lock;
        QString why;
        if (how == QLatin1String("kept"))
            proxy.GoQuiet();
        if (how == QLatin1String("lock"))
            QVERIFY2((lock = server_->HoldLock(QStringLiteral("records"), why)), qPrintable(why));

        const CommissioningRecord record = SampleRecord(prefix + u'B');
        const StoreResult kept = store->Store(record);
        QCOMPARE(kept.outcome, StoreResult::Outcome::KeptLocally);
        QVERIFY2(kept.message.contains(QStringLiteral("3 秒内没有应答")) &&
                     kept.message.contains(local),
                 qPrintable(kept.message));
        const ListResult list = store->List({prefix, std::nullopt});
        QVERIFY(!list.ok);
        QVERIFY2(list.message.contains(QStringLiteral("3 秒内没有应答")), qPrintable(list.message));
        QVERIFY(TagsOf(list, true).contains(prefix + u'B'));
        const LoadResult found = store->Find(ShortIdentity(record.uid));
        QVERIFY2(found.record && found.message.contains(QStringLiteral("记录取自本机记录文件")),
                 qPrintable(found.message));

        if (lock) {
            // The server ended the statements itself: no session of the
            // store still waits for the lock, and the record goes once it
            // is free.
            QStringList rows;
            QVERIFY2(server_->Query(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE "
                                                   "wait_event_type = 'Lock'"),
                                    rows, why),
                     qPrintable(why));
            QCOMPARE(rows, QStringList{"0"});
            lock->closeWriteChannel();
            QVERIFY(lock->waitForFinished(30'000));
            QCOMPARE(store->SendWaiting(), QString());
            QCOMPARE(server_->TagCounts(prefix), (QStringList{prefix + "A|1", prefix + "B|1"}));
        }
    }

    // Ctrl+C while the server is waited on: the wait ends at once, the
    // record stays waiting and the message says so.
    void aStopEndsTheWaitAndTheRecordWaits() {
        const QString local = LocalFile("stop");
        QuietProxy proxy(QUrl(server_->Address()).port(), QuietProxy::Mode::Forward);
        QString message;
        // A wait far longer than the test may take.
        const auto store =
            RecordStore::FromAddress(proxy.Address(server_->Address()), message, local, 120'000);
        QCOMPARE(store->Store(SampleRecord(QStringLiteral("STOP-A"))).outcome,
                 StoreResult::Outcome::Stored);
        std::atomic<bool> stop{false};
        store->SetStopCheck([&stop] { return stop.load(); });
        proxy.GoQuiet();
        std::thread press([&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            stop = true;
        });
        const StoreResult kept = store->Store(SampleRecord(QStringLiteral("STOP-B")));
        press.join();
        QCOMPARE(kept.outcome, StoreResult::Outcome::KeptLocally);
        QVERIFY2(kept.message.startsWith(QStringLiteral("已中断")) &&
                     kept.message.contains(QStringLiteral("下次保存时发送")),
                 qPrintable(kept.message));
        QCOMPARE(WaitingTags(local), QStringList{"STOP-B"});
    }

    // A server of the first version, before calibrations, that two benches
    // reach at once: brought up to date once, its record as it was, and
    // every new record there with its calibrations, by way of the local file.
    void anOlderServerIsBroughtUpToDateOnce() {
        QString why;
        const auto older = PgCluster::ForTest(dir_.filePath(QStringLiteral("no-pgpass")), why);
        QVERIFY2(older, qPrintable(why));
        CommissioningRecord first = SampleRecord(QStringLiteral("OLD-1"));
        first.calibrations.clear();
        QStringList rows;
        for (const QString& statement : FirstVersionTables(first, true))
            QVERIFY2(older->Query(statement, rows, why), qPrintable(why));

        const int count = 20;
        QVERIFY2(RunWritersAtOnce({QStringLiteral("UP1"), QStringLiteral("UP2")}, count,
                                  LocalFile("upgrade"), older->Address(), why),
                 qPrintable(why));
        QCOMPARE(older->TagCounts(QStringLiteral("UP")).size(), 2 * count);
        QVERIFY2(older->Query(QStringLiteral("SELECT version FROM schema_version ORDER BY 1"), rows,
                              why),
                 qPrintable(why));
        // Each version's step once, in order.
        QStringList versions;
        for (int version = 1; version <= RecordTable::kSchemaVersion; ++version)
            versions << QString::number(version);
        QCOMPARE(rows, versions);

        RecordStore store(std::get<StoreAddress>(ParseStoreAddress(older->Address())),
                          LocalFile("upgrade-read"));
        const ListResult old = store.List({QStringLiteral("OLD-1"), std::nullopt});
        QCOMPARE(old.records.size(), std::size_t(1));
        first.id = old.records.front().id;
        QCOMPARE(*store.Load(first.uid).record, first);
        const ListResult upgraded = store.List({QStringLiteral("UP2-7"), std::nullopt});
        QCOMPARE(upgraded.records.size(), std::size_t(1));
        const LoadResult loaded = store.Load(upgraded.records.front().uid);
        QVERIFY2(loaded.record, qPrintable(loaded.message));
        QCOMPARE(loaded.record->calibrations, SampleRecord(QString()).calibrations);
    }

    void aBenchWhoseLocalFileFailsStillStoresOnTheServer() {
        const QString local =
            UnwritablePath(dir_, QStringLiteral("qx57")) + QStringLiteral("/records.sqlite");
        QString message;
        const auto store = RecordStore::FromAddress(server_->Address(), message, local);
        const StoreResult stored = store->Store(SampleRecord(QStringLiteral("NOLOCAL-A")));
        QCOMPARE(stored.outcome, StoreResult::Outcome::Stored);
        QVERIFY2(stored.message.contains(QStringLiteral("未能在本机留底")),
                 qPrintable(stored.message));
        QCOMPARE(server_->TagCounts(QStringLiteral("NOLOCAL")), QStringList{"NOLOCAL-A|1"});
    }

    void aRecordTheServerTookBeforeACrashIsNotSentTwice() {
        const QString local = LocalFile("crash");
        QString message;
        const auto store = RecordStore::FromAddress(server_->Address(), message, local);
        const CommissioningRecord record = SampleRecord(QStringLiteral("CRASH-A"));
        QCOMPARE(store->Store(record).outcome, StoreResult::Outcome::Stored);
        // What a crash between the server's insert and the local mark leaves.
        {
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("crash"));
            db.setDatabaseName(local);
            QVERIFY(db.open());
            QSqlQuery query(db);
            query.prepare(QStringLiteral("INSERT INTO outbox (uid) VALUES (?)"));
            query.addBindValue(record.uid.toString(QUuid::WithoutBraces));
            QVERIFY(query.exec());
        }
        QSqlDatabase::removeDatabase(QStringLiteral("crash"));
        QCOMPARE(WaitingTags(local), QStringList{"CRASH-A"});

        QCOMPARE(store->SendWaiting(), QString());
        QCOMPARE(server_->TagCounts(QStringLiteral("CRASH")), QStringList{"CRASH-A|1"});
        QCOMPARE(WaitingTags(local), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestSharedStore)
#include "tst_SharedStore.moc"
