// Write frames as the tool reads them back: which registers they set, which
// replies confirm them, and how a confirmed write is named to the technician.
#include "TestBytes.h"
#include "WrittenValues.h"

#include <QTest>

class TestWrittenValues : public QObject {
    Q_OBJECT
private slots:
    // Each row gives a framed request, the text DescribeWrite should name it with, and the baud
    // code WrittenBaudCode should report.
    void writesNamedAsTheTechnicianSeesThem_data() {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("described");
        QTest::addColumn<int>("baudCode"); // -1: none written
        QTest::newRow("offset 1") << "00 06 01 F4 00 0F"
                                  << "通道1偏移 1.5" << -1;
        QTest::newRow("offset 2 negative") << "00 06 01 F5 FF 80"
                                           << "通道2偏移 -12.8" << -1;
        // A 0x10 write with byte count 4: FF FB is -5, so -0.5, and 00 19 is 25, so 2.5.
        QTest::newRow("both offsets") << "00 10 01 F4 00 02 04 FF FB 00 19"
                                      << "通道1偏移 -0.5, 通道2偏移 2.5" << -1;
        QTest::newRow("both types") << "00 10 02 58 00 02 04 00 00 00 07"
                                    << "通道1类型 K, 通道2类型 N" << -1;
        QTest::newRow("station") << "00 06 00 01 01 2C"
                                 << "站地址 300" << -1;
        QTest::newRow("baud 19200") << "00 06 00 03 00 06"
                                    << "波特率 19200" << 6;
        // Code 12 has no baud rate in the list, so the raw code is named and still reported as
        // written.
        QTest::newRow("baud code outside the list") << "00 06 00 03 00 0C"
                                                    << "波特率 12" << 12;
        QTest::newRow("a read writes nothing") << "00 03 00 03 00 01"
                                               << "" << -1;
        // A byte count of 2 cannot hold the two registers the header announces, so the frame names
        // nothing.
        QTest::newRow("write-all with a wrong byte count") << "00 10 01 F4 00 02 02 00 00"
                                                           << "" << -1;
    }
    void writesNamedAsTheTechnicianSeesThem() {
        QFETCH(QString, request);
        QFETCH(QString, described);
        QFETCH(int, baudCode);
        QCOMPARE(DescribeWrite(FramedBytes(request)), described);
        // value_or(-1) folds "no baud written" into the column's -1.
        QCOMPARE(WrittenBaudCode(FramedBytes(request)).value_or(-1), baudCode);
    }

    void confirmations_data() {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("confirms");
        const QString one = QStringLiteral("00 06 01 F4 00 0F");
        const QString all = QStringLiteral("00 10 01 F4 00 02 04 00 05 FF FB");
        QTest::newRow("06 copy") << one << one << true;
        // A 0x06 reply confirms only as an exact echo; a changed value does not.
        QTest::newRow("06 other value") << one << "00 06 01 F4 00 10" << false;
        // 0x86 is function 0x06 with the exception bit set.
        QTest::newRow("06 exception") << one << "00 86 02" << false;
        QTest::newRow("10 answer") << all << "00 10 01 F4 00 02" << true;
        QTest::newRow("10 answer, other count") << all << "00 10 01 F4 00 01" << false;
        // A 0x10 write is confirmed only by the six-byte answer that echoes address and count, so
        // a full copy of the request is refused.
        QTest::newRow("10 copy") << all << all << false;
        // Function 0x03 is no write, so even an identical echo confirms nothing.
        QTest::newRow("a read is no write") << "00 03 00 28 00 01"
                                            << "00 03 00 28 00 01" << false;
    }
    void confirmations() {
        QFETCH(QString, request);
        QFETCH(QString, reply);
        QFETCH(bool, confirms);
        QCOMPARE(ConfirmsWrite(FramedBytes(request), FramedBytes(reply)), confirms);
    }
};

QTEST_GUILESS_MAIN(TestWrittenValues)
#include "tst_WrittenValues.moc"
