/*
 * Tests the serial line settings tables. Baud rates map to codes that index BaudTable. Data bits,
 * parity and stop bits each have a code, and these codes OR together into a mode word. Mode words
 * and flow words decode back to a line format or a flow setting, and any word outside the tables
 * gives an empty optional.
 */
#include "LineSettings.h"

#include <QTest>

class TestLineSettings : public QObject {
    Q_OBJECT
private slots:
    void ratesTheToolOpens_data();
    void ratesTheToolOpens();
    void ratesOutsideTheTable_data();
    void ratesOutsideTheTable();
    void modeWordOfEightNoneOne();
    void modeWordsDecode_data();
    void modeWordsDecode();
    void flowWordsDecode();
};

// The rates of the window's baud list and of the search that the port can
// be set to. Their codes index the table the serial layer sets the line from.
void TestLineSettings::ratesTheToolOpens_data() {
    QTest::addColumn<int>("rate");
    // 56000 follows the classic table in the serial layer's own row.
    for (int rate : {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 56000, 57600, 115200})
        QTest::addRow("%d", rate) << rate;
}

void TestLineSettings::ratesTheToolOpens() {
    QFETCH(int, rate);
    // GetBaudCode returns the index of the BaudTable row whose Text names the rate, so the table
    // row at that code must read back as the same number.
    const std::int32_t code = LineSettings::GetBaudCode(rate);
    QVERIFY(code >= 0);
    QVERIFY(code < static_cast<std::int32_t>(LineSettings::BaudTable().size()));
    QCOMPARE(LineSettings::BaudTable()[static_cast<std::size_t>(code)].Text.toInt(), rate);
}

void TestLineSettings::ratesOutsideTheTable_data() {
    QTest::addColumn<int>("rate");
    // In the window's list, but no rate a UART is set to.
    QTest::newRow("43000") << 43000;
    QTest::newRow("0") << 0;
    QTest::newRow("-9600") << -9600;
    // Close to a rate is not that rate.
    QTest::newRow("9601") << 9601;
}

void TestLineSettings::ratesOutsideTheTable() {
    QFETCH(int, rate);
    // Any rate without an exact row gets -1, including zero, negative rates and near misses such
    // as 9601.
    QCOMPARE(LineSettings::GetBaudCode(rate), -1);
}

void TestLineSettings::modeWordOfEightNoneOne() {
    // Looks up a row's code by its text and returns -1 when no row matches, so a missing row shows
    // up as a wrong OR result.
    const auto codeOf = [](const std::vector<LineSettings::Row>& table, const char* text) {
        for (const auto& row : table)
            if (row.Text == QLatin1String(text))
                return int(row.Code);
        return -1;
    };
    // The codes sit in separate bits, so OR builds the word. Data bits use the low two bits (5 to
    // 8 as 0 to 3), two stop bits set bit 2 (value 4), and parity uses bits 3 to 5 (Odd 8, Even
    // 24, Mark 40, Space 56).
    QCOMPARE(codeOf(LineSettings::DataBitsTable(), "8") |
                 codeOf(LineSettings::ParityTable(), "None") |
                 codeOf(LineSettings::StopBitsTable(), "1"),
             3);
    QCOMPARE(codeOf(LineSettings::ParityTable(), "Even"), 24);
    QCOMPARE(codeOf(LineSettings::ParityTable(), "Odd"), 8);
    QCOMPARE(codeOf(LineSettings::StopBitsTable(), "2"), 4);
}

void TestLineSettings::modeWordsDecode_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<bool>("twoStopBits");
    using P = LineSettings::Parity;
    QTest::newRow("8N1, the tool's own") << 3 << 8 << int(P::None) << false;
    // Traced: 24|2 is 26. Parity bits 24 give Even, the low bits 2 give 7 data bits, and bit 2 is
    // clear, so there is one stop bit.
    QTest::newRow("7E1") << (24 | 2) << 7 << int(P::Even) << false;
    QTest::newRow("6O2") << (8 | 1 | 4) << 6 << int(P::Odd) << true;
    QTest::newRow("5M1") << 40 << 5 << int(P::Mark) << false;
    QTest::newRow("8S2") << (56 | 3 | 4) << 8 << int(P::Space) << true;
    // Outside the tables: no parity has code 16 or 48, bit 6 means nothing.
    QTest::newRow("parity 16") << (16 | 3) << 0 << 0 << false;
    QTest::newRow("parity 48") << (48 | 3) << 0 << 0 << false;
    QTest::newRow("bit 6") << (64 | 3) << 0 << 0 << false;
    QTest::newRow("negative") << -1 << 0 << 0 << false;
}

void TestLineSettings::modeWordsDecode() {
    QFETCH(int, mode);
    QFETCH(int, dataBits);
    QFETCH(int, parity);
    QFETCH(bool, twoStopBits);
    const auto format = LineSettings::DecodeModeWord(mode);
    // Decoding fails exactly on the rows whose dataBits is 0, so the field checks below run only
    // on words that decoded.
    QCOMPARE(format.has_value(), dataBits != 0);
    if (!format)
        return;
    QCOMPARE(format->dataBits, dataBits);
    QCOMPARE(int(format->parity), parity);
    QCOMPARE(format->twoStopBits, twoStopBits);
}

void TestLineSettings::flowWordsDecode() {
    using F = LineSettings::Flow;
    // Only 0, 3 and 12 are flow words. A partial word such as 1 or 2, the combined 15, and
    // negative values all decode to an empty optional.
    QCOMPARE(LineSettings::DecodeFlowWord(0), F::None);
    QCOMPARE(LineSettings::DecodeFlowWord(3), F::Hardware);
    QCOMPARE(LineSettings::DecodeFlowWord(12), F::Software);
    for (const int word : {1, 2, 15, -1})
        QVERIFY(!LineSettings::DecodeFlowWord(word));
}

QTEST_GUILESS_MAIN(TestLineSettings)
#include "tst_LineSettings.moc"
