// The shared store's address as a technician types it into the settings
// file or after --store: what is taken, and what is refused.
#include "RecordStore.h"
#include "StoreAddress.h"

#include <QtTest>

class TestStoreAddress : public QObject {
    Q_OBJECT
private slots:
    // Each row gives typed text and the host, port and display text it must yield; the user qx57
    // and database records are the same in every row and are checked together in taken().
    void taken_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("shown");
        // With no port in the text the parsed address carries 5432, and Text() writes it out, so
        // the display form always has an explicit port.
        QTest::newRow("default port")
            << "postgresql://qx57@db.floor.example/records"
            << "db.floor.example" << 5432 << "postgresql://qx57@db.floor.example:5432/records";
        // The spaces around this text are accepted and do not appear in Text().
        QTest::newRow("port") << " postgresql://qx57@10.1.2.3:6543/records "
                              << "10.1.2.3" << 6543 << "postgresql://qx57@10.1.2.3:6543/records";
        // The host is compared without its brackets, yet Text() puts them back around it.
        QTest::newRow("IPv6") << "postgresql://qx57@[::1]:5433/records"
                              << "::1" << 5433 << "postgresql://qx57@[::1]:5433/records";
    }
    void taken() {
        QFETCH(QString, text);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, shown);
        const auto parsed = ParseStoreAddress(text);
        const auto* address = std::get_if<StoreAddress>(&parsed);
        // The ternary calls std::get on the refusal only when parsing failed, where it cannot
        // throw; a failing row then shows the parser's own message.
        QVERIFY2(address, address ? "" : qPrintable(std::get<AddressRefusal>(parsed).message));
        // Comparing whole StoreAddress values checks user, host, port and database in one step.
        QCOMPARE(*address,
                 (StoreAddress{QStringLiteral("qx57"), host, port, QStringLiteral("records")}));
        QCOMPARE(address->Text(), shown);
    }

    // The password column says whether the refusal must point to ~/.pgpass; it is true for every
    // row whose text has a user:password part, even an empty password or one next to a bad port.
    void refused_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("password");
        QTest::newRow("password") << "postgresql://qx57:s3cret@db/records" << true;
        QTest::newRow("empty password") << "postgresql://qx57:@db/records" << true;
        QTest::newRow("password, bad port") << "postgresql://qx57:s3cret@db:x/records" << true;
        QTest::newRow("other scheme") << "mysql://qx57@db/records" << false;
        QTest::newRow("no user") << "postgresql://db/records" << false;
        QTest::newRow("no database") << "postgresql://qx57@db" << false;
        QTest::newRow("two names") << "postgresql://qx57@db/records/x" << false;
        QTest::newRow("options") << "postgresql://qx57@db/records?sslmode=disable" << false;
        QTest::newRow("port out of range") << "postgresql://qx57@db:70000/records" << false;
        QTest::newRow("a path") << "/var/lib/records.sqlite" << false;
    }
    void refused() {
        QFETCH(QString, text);
        QFETCH(bool, password);
        const auto parsed = ParseStoreAddress(text);
        QVERIFY(std::holds_alternative<AddressRefusal>(parsed));
        const QString message = std::get<AddressRefusal>(parsed).message;
        QCOMPARE(message.contains(QStringLiteral("~/.pgpass")), password);
        // The typed password must never be echoed into the message, whatever else is wrong with
        // the text.
        QVERIFY2(!message.contains(QStringLiteral("s3cret")), qPrintable(message));

        // RecordStore::FromAddress must give no store and report exactly the parser's message
        // through said, so both entry points refuse the same text with the same words.
        QString said;
        QVERIFY(
            !RecordStore::FromAddress(text, said, QStringLiteral("/nonexistent/records.sqlite")));
        QCOMPARE(said, message);
    }

    // Whitespace alone counts as no address: FromAddress returns a store on the given local file
    // that is not shared, and leaves said empty.
    void noAddressIsTheLocalFile() {
        QString said;
        const auto store = RecordStore::FromAddress(QStringLiteral(" "), said,
                                                    QStringLiteral("/tmp/x/records.sqlite"));
        QVERIFY(store && !store->Shared());
        QCOMPARE(store->LocalFile(), QStringLiteral("/tmp/x/records.sqlite"));
        QCOMPARE(said, QString());
    }
};

QTEST_GUILESS_MAIN(TestStoreAddress)
#include "tst_StoreAddress.moc"
