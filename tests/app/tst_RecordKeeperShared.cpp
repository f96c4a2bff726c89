// The window's record store with the shared server that the settings file
// names ([Records] Store=), on a real PostgreSQL server the test starts
// itself: while the server is down a record waits in the local file, and
// it arrives once when the server is back. What the server holds is read
// with its own client (psql).
#include "PgCluster.h"
#include "RecordKeeper.h"
#include "SampleRecord.h"
#include "ToolSettings.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class TestRecordKeeperShared : public QObject {
    Q_OBJECT

    std::unique_ptr<PgCluster> server_;
    QTemporaryDir dir_;

private slots:
    void initTestCase() {
        if (PgCluster::ServerPrograms().isEmpty())
            QSKIP("PostgreSQL is not installed (scripts/install-deps installs postgresql)");
        QString why;
        server_ = PgCluster::ForTest(dir_.filePath(QStringLiteral("no-pgpass")), why);
        QVERIFY2(server_, qPrintable(why));
    }

    void aRecordWaitsWhileTheServerIsDownAndArrivesOnceItIsUp() {
        {
            ToolSettings settings;
            settings.setValue(QStringLiteral("Records/Store"), server_->Address());
        }
        const QString local = dir_.filePath(QStringLiteral("bench/records.sqlite"));
        RecordKeeper keeper(RecordStoreAddress(), local);
        std::vector<StoreResult> stored;
        std::vector<ListResult> listed;
        connect(&keeper, &RecordKeeper::Stored, this,
                [&stored](const StoreResult& r) { stored.push_back(r); });
        connect(&keeper, &RecordKeeper::Listed, this,
                [&listed](const ListResult& r) { listed.push_back(r); });

        QString why;
        QVERIFY2(server_->Stop(why), qPrintable(why));
        keeper.Store(SampleRecord(QStringLiteral("KEEPER-A")));
        keeper.List({});
        QTRY_COMPARE_WITH_TIMEOUT(listed.size(), std::size_t(1), 30'000);
        QCOMPARE(stored.size(), std::size_t(1));
        QCOMPARE(stored[0].outcome, StoreResult::Outcome::KeptLocally);
        QVERIFY2(stored[0].message.contains(QStringLiteral("无法连接记录服务器")) &&
                     stored[0].message.contains(local) &&
                     stored[0].message.contains(QStringLiteral("下次保存时发送")),
                 qPrintable(stored[0].message));
        QVERIFY(!listed[0].ok);
        QCOMPARE(WaitingTags(local), QStringList{"KEEPER-A"});

        QVERIFY2(server_->Start(why), qPrintable(why));
        keeper.Store(SampleRecord(QStringLiteral("KEEPER-B")));
        QTRY_COMPARE_WITH_TIMEOUT(stored.size(), std::size_t(2), 30'000);
        QCOMPARE(stored[1].outcome, StoreResult::Outcome::Stored);
        QCOMPARE(stored[1].message, QString());
        QCOMPARE(server_->TagCounts(QStringLiteral("KEEPER")),
                 (QStringList{"KEEPER-A|1", "KEEPER-B|1"}));
        QCOMPARE(WaitingTags(local), QStringList());

        // The list comes from the server, and sends what waited before it.
        QVERIFY2(server_->Stop(why), qPrintable(why));
        keeper.Store(SampleRecord(QStringLiteral("KEEPER-C")));
        QTRY_COMPARE_WITH_TIMEOUT(stored.size(), std::size_t(3), 30'000);
        QCOMPARE(stored[2].outcome, StoreResult::Outcome::KeptLocally);
        QVERIFY2(server_->Start(why), qPrintable(why));
        keeper.List({QStringLiteral("KEEPER"), std::nullopt});
        QTRY_COMPARE_WITH_TIMEOUT(listed.size(), std::size_t(2), 30'000);
        QVERIFY2(listed[1].ok, qPrintable(listed[1].message));
        QCOMPARE(listed[1].records.size(), std::size_t(3));
        QCOMPARE(listed[1].records.front().tag, QStringLiteral("KEEPER-C"));
        QCOMPARE(server_->TagCounts(QStringLiteral("KEEPER")),
                 (QStringList{"KEEPER-A|1", "KEEPER-B|1", "KEEPER-C|1"}));
        QCOMPARE(WaitingTags(local), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestRecordKeeperShared)
#include "tst_RecordKeeperShared.moc"
