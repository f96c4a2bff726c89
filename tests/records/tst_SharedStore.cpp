// The shared store on a real PostgreSQL server that the test starts itself:
// benches storing at once, the server going away and coming back, and a
// record that waited arriving once. What the server holds is read with its
// own client (psql), not through the store.
#include "PgCluster.h"
#include "RecordStore.h"
#include "SampleRecord.h"
#include "TestFiles.h"
#include "Writers.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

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
        QVERIFY(!store->List().ok);

        QVERIFY2(server_->Start(why), qPrintable(why));
        const StoreResult after = store->Store(SampleRecord(QStringLiteral("RESTART-C")));
        QCOMPARE(after.outcome, StoreResult::Outcome::Stored);
        QCOMPARE(after.message, QString());
        QCOMPARE(server_->TagCounts(QStringLiteral("RESTART")),
                 (QStringList{"RESTART-A|1", "RESTART-B|1", "RESTART-C|1"}));
        QCOMPARE(WaitingTags(local), QStringList());

        // The list and a record come from the server, under its numbers.
        const ListResult list = store->List({QStringLiteral("RESTART"), std::nullopt});
        QCOMPARE(list.records.size(), std::size_t(3));
        QCOMPARE(list.records.front().tag, QStringLiteral("RESTART-C"));
        QCOMPARE(list.records.front().id, after.id);
        QCOMPARE(store->Load(after.id).record->tag, QStringLiteral("RESTART-C"));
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
        QCOMPARE(rows, (QStringList{"1", QString::number(RecordTable::kSchemaVersion)}));

        RecordStore store(std::get<StoreAddress>(ParseStoreAddress(older->Address())),
                          LocalFile("upgrade-read"));
        const ListResult old = store.List({QStringLiteral("OLD-1"), std::nullopt});
        QCOMPARE(old.records.size(), std::size_t(1));
        first.id = old.records.front().id;
        QCOMPARE(*store.Load(first.id).record, first);
        const ListResult upgraded = store.List({QStringLiteral("UP2-7"), std::nullopt});
        QCOMPARE(upgraded.records.size(), std::size_t(1));
        const LoadResult loaded = store.Load(upgraded.records.front().id);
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
