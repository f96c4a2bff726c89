#include "LineSettings.h"

#include <QTest>

class TestLineSettings : public QObject {
    Q_OBJECT
private slots:
    void baudCodes_data();
    void baudCodes();
    void modeWordOfEightNoneOne();
};

void TestLineSettings::baudCodes_data() {
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("code");
    const int rates[] = {50,   75,   110,  134,   150,   300,   600,    1200,   1800,   2400,
                         4800, 7200, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};
    for (int code = 0; code < 20; ++code)
        QTest::addRow("%d", rates[code]) << rates[code] << code;
    // The module's 56000 follows the classic table; its 43000 is refused.
    QTest::newRow("56000") << 56000 << 20;
    QTest::newRow("43000") << 43000 << -1;
    QTest::newRow("0") << 0 << -1;
    QTest::newRow("-9600") << -9600 << -1;
    QTest::newRow("9601") << 9601 << -1;
}

void TestLineSettings::baudCodes() {
    QFETCH(int, rate);
    QFETCH(int, code);
    QCOMPARE(LineSettings::GetBaudCode(rate), code);
}

void TestLineSettings::modeWordOfEightNoneOne() {
    const auto codeOf = [](const std::vector<LineSettings::Row>& table, const char* text) {
        for (const auto& row : table)
            if (row.Text == QLatin1String(text))
                return int(row.Code);
        return -1;
    };
    QCOMPARE(codeOf(LineSettings::DataBitsTable(), "8") |
                 codeOf(LineSettings::ParityTable(), "None") |
                 codeOf(LineSettings::StopBitsTable(), "1"),
             3);
    QCOMPARE(codeOf(LineSettings::ParityTable(), "Even"), 24);
    QCOMPARE(codeOf(LineSettings::ParityTable(), "Odd"), 8);
    QCOMPARE(codeOf(LineSettings::StopBitsTable(), "2"), 4);
}

QTEST_GUILESS_MAIN(TestLineSettings)
#include "tst_LineSettings.moc"
