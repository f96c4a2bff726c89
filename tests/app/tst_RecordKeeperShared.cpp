// The window's record store with the shared server that the settings file
// names ([Records] Store=), on a real PostgreSQL server the test starts
// itself: while the server is down or does not answer a record waits in
// the local file, and it arrives once when the server is back; the window
// never waits for it. What the server holds is read with its own client
// (psql).
#include "PgCluster.h"
#include "QuietProxy.h"
#include "RecordKeeper.h"
#include "SampleRecord.h"
#include "ToolSettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// What a keeper answered, in order, while this lives.
struct Heard {
    std::vector<StoreResult> stored;
    std::vector<ListResult> listed;
    QObject context;

    explicit Heard(RecordKeeper& keeper) {
        QObject::connect(&keeper, &RecordKeeper::Stored, &context,
                         [this](const StoreResult& r) { stored.push_back(r); });
        QObject::connect(&keeper, &RecordKeeper::Listed, &context,
                         [this](const ListResult& r) { listed.push_back(r); });
    }
};

} // namespace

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
        Heard heard(keeper);
        const std::vector<StoreResult>& stored = heard.stored;
        const std::vector<ListResult>& listed = heard.listed;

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

        // The list comes from the server, with what still waits marked; it
        // only reads, and what waits goes with the next record stored.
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
        QVERIFY(listed[1].records.front().waiting);
        QCOMPARE(listed[1].records.front().uid, stored[2].uid);
        QCOMPARE(WaitingTags(local), QStringList{"KEEPER-C"});
        keeper.Store(SampleRecord(QStringLiteral("KEEPER-D")));
        QTRY_COMPARE_WITH_TIMEOUT(stored.size(), std::size_t(4), 30'000);
        QCOMPARE(server_->TagCounts(QStringLiteral("KEEPER")),
                 (QStringList{"KEEPER-A|1", "KEEPER-B|1", "KEEPER-C|1", "KEEPER-D|1"}));
        QCOMPARE(WaitingTags(local), QStringList());
    }

    // A server that stops answering costs the window nothing: the keeper's
    // calls return at once, its answer comes after one bounded wait with
    // the record waiting locally, and closing the window ends a wait at once.
    void aQuietServerHoldsUpNothing() {
        QuietProxy proxy(QUrl(server_->Address()).port(), QuietProxy::Mode::Forward);
        const QString address = proxy.Address(server_->Address());
        const QString local = dir_.filePath(QStringLiteral("quiet/records.sqlite"));
        qputenv("QX57_STORE_WAIT", "3");
        {
            RecordKeeper keeper(address, local);
            Heard heard(keeper);
            const std::vector<StoreResult>& stored = heard.stored;
            const std::vector<ListResult>& listed = heard.listed;
            keeper.Store(SampleRecord(QStringLiteral("QUIET-A")));
            QTRY_COMPARE_WITH_TIMEOUT(stored.size(), std::size_t(1), 30'000);
            QCOMPARE(stored[0].outcome, StoreResult::Outcome::Stored);

            proxy.GoQuiet();
            keeper.Store(SampleRecord(QStringLiteral("QUIET-B")));
            keeper.List({});
            QVERIFY(stored.size() == 1 && listed.empty()); // the calls did not wait
            QTRY_COMPARE_WITH_TIMEOUT(listed.size(), std::size_t(1), 30'000);
            QCOMPARE(stored[1].outcome, StoreResult::Outcome::KeptLocally);
            QVERIFY2(stored[1].message.contains(QStringLiteral("3 秒内没有应答")),
                     qPrintable(stored[1].message));
            QVERIFY(!listed[0].ok);
            QCOMPARE(listed[0].records.size(), std::size_t(2));
            QVERIFY(listed[0].records.front().waiting);
        }
        qputenv("QX57_STORE_WAIT", "120");
        QElapsedTimer closing;
        {
            RecordKeeper keeper(address, local);
            keeper.Store(SampleRecord(QStringLiteral("QUIET-C")));
            QTest::qWait(500); // on its way to the server that does not answer
            closing.start();
        }
        // Far sooner than the 120 s the store would have waited.
        QVERIFY2(closing.elapsed() < 60'000, qPrintable(QString::number(closing.elapsed())));
        qunsetenv("QX57_STORE_WAIT");
        QCOMPARE(WaitingTags(local), (QStringList{"QUIET-C", "QUIET-B"}));
        QCOMPARE(server_->TagCounts(QStringLiteral("QUIET")), QStringList{"QUIET-A|1"});
    }
};

QTEST_GUILESS_MAIN(TestRecordKeeperShared)
#include "tst_RecordKeeperShared.moc"
