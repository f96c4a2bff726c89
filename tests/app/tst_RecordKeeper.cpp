// The window's record store on its own thread: a record stored, listed
// and loaded while the user-interface thread goes on; an address the store
// refuses falls back to the local file with a message; closing keeps a
// record still being stored.
#include "MessageRecorder.h"
#include "RecordKeeper.h"
#include "SampleRecord.h"
#include "ToolSettings.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

// What the keeper answered, and whether every answer came on the thread
// that asked.
struct Answers {
    std::vector<StoreResult> stored;
    std::vector<ListResult> listed;
    std::vector<LoadResult> loaded;
    bool onCallersThread = true;

    explicit Answers(RecordKeeper& keeper) {
        const auto check = [this] {
            onCallersThread &= QThread::currentThread() == qApp->thread();
        };
        QObject::connect(&keeper, &RecordKeeper::Stored, [this, check](const StoreResult& r) {
            check();
            stored.push_back(r);
        });
        QObject::connect(&keeper, &RecordKeeper::Listed, [this, check](const ListResult& r) {
            check();
            listed.push_back(r);
        });
        QObject::connect(&keeper, &RecordKeeper::Loaded, [this, check](const LoadResult& r) {
            check();
            loaded.push_back(r);
        });
    }
};

QStringList Tags(const std::vector<RecordSummary>& records) {
    QStringList tags;
    for (const RecordSummary& record : records)
        tags << record.tag;
    return tags;
}

} // namespace

class TestRecordKeeper : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QString LocalFile(const QString& name) const {
        return dir_.filePath(name + QStringLiteral("/records.sqlite"));
    }

private slots:
    void storesListsAndLoadsWhileTheWindowGoesOn() {
        const QString file = LocalFile(QStringLiteral("plain"));
        RecordKeeper keeper(QString(), file);
        Answers answers(keeper);
        const CommissioningRecord first = SampleRecord(QStringLiteral("TT-101"));
        keeper.Store(first);
        QTRY_COMPARE(answers.stored.size(), std::size_t(1));
        QCOMPARE(answers.stored[0].outcome, StoreResult::Outcome::Stored);

        // Another program holds the file: the store waits for it, and the
        // window's thread does not.
        {
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QSqlQuery hold(db);
            QVERIFY(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));
            keeper.Store(SampleRecord(QStringLiteral("TT-102")));
            keeper.List({});
            QTest::qWait(300);
            QCOMPARE(answers.stored.size(), std::size_t(1));
            QCOMPARE(answers.listed.size(), std::size_t(0));
            QVERIFY(hold.exec(QStringLiteral("COMMIT")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));

        QTRY_COMPARE(answers.listed.size(), std::size_t(1));
        QCOMPARE(answers.stored.size(), std::size_t(2));
        QCOMPARE(answers.stored[1].outcome, StoreResult::Outcome::Stored);
        QVERIFY(answers.listed[0].ok);
        QCOMPARE(Tags(answers.listed[0].records), (QStringList{"TT-102", "TT-101"}));

        keeper.Load(answers.stored[0].uid);
        keeper.Load(QUuid::createUuid());
        QTRY_COMPARE(answers.loaded.size(), std::size_t(2));
        QVERIFY(answers.loaded[0].record);
        QCOMPARE(answers.loaded[0].record->uid, first.uid);
        QCOMPARE(answers.loaded[0].record->written, first.written);
        QVERIFY(!answers.loaded[1].record);
        QVERIFY(answers.loaded[1].message.contains(QStringLiteral("没有标识为")));
        QVERIFY(answers.onCallersThread);
    }

    void aRefusedAddressFallsBackToTheLocalFile_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("saying");
        QTest::newRow("password") << "postgresql://qx57:secret@127.0.0.1/records"
                                  << "不能含密码";
        QTest::newRow("scheme") << "mysql://qx57@127.0.0.1/records"
                                << "存储地址无效";
        QTest::newRow("no database") << "postgresql://qx57@127.0.0.1"
                                     << "存储地址无效";
    }
    void aRefusedAddressFallsBackToTheLocalFile() {
        QFETCH(QString, address);
        QFETCH(QString, saying);
        const QString file = LocalFile(QStringLiteral("refused-") + QTest::currentDataTag());
        MessageRecorder messages;
        RecordKeeper keeper(address, file);
        Answers answers(keeper);
        keeper.Store(SampleRecord(QStringLiteral("FB-1")));
        QTRY_COMPARE(answers.stored.size(), std::size_t(1));
        QCOMPARE(answers.stored[0].outcome, StoreResult::Outcome::Stored);
        QCOMPARE(Tags(RecordStore(file).List().records), QStringList{"FB-1"});

        QCOMPARE(messages.size(), 1);
        const QString text = messages[0].text;
        QVERIFY2(text.contains(saying) && text.contains(QDir::toNativeSeparators(file)) &&
                     text.contains(QStringLiteral("[Records] Store=")) &&
                     !text.contains(QStringLiteral("secret")),
                 qPrintable(text));
        QCOMPARE(messages[0].icon, MsgIcon::Warning);
    }

    void closingKeepsARecordBeingStored() {
        const QString file = LocalFile(QStringLiteral("closing"));
        {
            RecordKeeper keeper(QString(), file);
            keeper.Store(SampleRecord(QStringLiteral("LAST-1")));
            keeper.Store(SampleRecord(QStringLiteral("LAST-2")));
        }
        QCOMPARE(Tags(RecordStore(file).List().records), (QStringList{"LAST-2", "LAST-1"}));
    }

    // The file as a person writes it, beside the port panel's section.
    void theAddressComesFromTheSettingsFile_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("address");
        QTest::newRow("absent") << "[Config]\nComPort=1\n" << QString();
        QTest::newRow("empty") << "[Records]\nStore=\n" << QString();
        QTest::newRow("server") << "[Config]\nComPort=1\n\n[Records]\n"
                                   "Store = postgresql://qx57@db.example:5433/records \n"
                                << "postgresql://qx57@db.example:5433/records";
    }
    void theAddressComesFromTheSettingsFile() {
        QFETCH(QString, text);
        QFETCH(QString, address);
        const QString path = ToolSettings().fileName();
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        file.close();
        QCOMPARE(RecordStoreAddress(), address);
    }
};

QTEST_MAIN(TestRecordKeeper)
#include "tst_RecordKeeper.moc"
