/*
 * Tests the frame codec against fixed numbers: the CRC-16/MODBUS checksum, whole frames built from
 * command text, how text renders and parses as hex bytes, signed 16-bit register decoding, and
 * comma-separated decimal lists. Each `_data` slot fills a table of rows. Its twin slot runs once
 * per row, pulling the columns with QFETCH, so a new case only needs a new row. Malformed inputs
 * are checked only for failing as a whole: every parser returns an empty optional, never a partial
 * result.
 */
#include "FrameCodec.h"
#include "TestBytes.h"

#include <QTest>

class TestFrameCodec : public QObject {
    Q_OBJECT
private slots:
    void crcCheckValueOfTheStandard();
    void framesAgreeWithPymodbus_data();
    void framesAgreeWithPymodbus();
    void getCrcCoversOnlyNumsBytes();
    void checkCrcRejects_data();
    void checkCrcRejects();
    void hexStringHasTwoUpperDigitsPerByte();
    void hexTextParsesToBytes();
    void malformedHexTextFails_data();
    void malformedHexTextFails();
    void byteToIntegerIsSigned16_data();
    void byteToIntegerIsSigned16();
    void commaListOfTheDetectionEngine();
    void malformedCommaListFails_data();
    void malformedCommaListFails();
};

void TestFrameCodec::crcCheckValueOfTheStandard() {
    // CRC-16/MODBUS check value over ASCII "123456789" is 0x4B37.
    std::uint8_t crcL = 0, crcH = 0;
    // The checksum comes back through the two reference arguments, split into halves: crcL holds
    // 0x37 and crcH holds 0x4B.
    GetCRC(ToBytes(HexBytes("313233343536373839")), 9, crcL, crcH);
    QCOMPARE(crcL, 0x37);
    QCOMPARE(crcH, 0x4B);
}

void TestFrameCodec::framesAgreeWithPymodbus_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("frame");
    // Built by Debian 12's python3-pymodbus 3.0.0 (/usr/bin/python3), RTU framer:
    //   ModbusRtuFramer(ClientDecoder()).buildPacket(<request>(..., unit=0))
    QTest::newRow("read CH1 (03)") << "00 03 00 28 00 01"
                                   << "00 03 00 28 00 01 05 D3";
    QTest::newRow("probe (03)") << "00 03 00 00 00 05"
                                << "00 03 00 00 00 05 84 18";
    QTest::newRow("write one (06)") << "00 06 00 2C FF EC"
                                    << "00 06 00 2C FF EC 09 AF";
    QTest::newRow("write many (10)") << "00 10 00 30 00 02 04 00 03 00 01"
                                     << "00 10 00 30 00 02 04 00 03 00 01 C5 87";
    // ReadHoldingRegistersResponse([...], unit=0)
    QTest::newRow("reply, one register") << "00 03 02 FF 38"
                                         << "00 03 02 FF 38 C5 A6";
    QTest::newRow("reply, five registers") << "00 03 0A 00 FA F8 00 01 23 00 00 00 03"
                                           << "00 03 0A 00 FA F8 00 01 23 00 00 00 03 D6 66";
}

void TestFrameCodec::framesAgreeWithPymodbus() {
    QFETCH(QString, command);
    QFETCH(QString, frame);
    // CompleteFrame parses the spaced hex text and appends the CRC low byte first. For example,
    // "00 03 00 28 00 01" gains "05 D3", matching crcL 0x05 and crcH 0xD3 in
    // getCrcCoversOnlyNumsBytes.
    const auto built = CompleteFrame(command);
    QVERIFY(built);
    QCOMPARE(GetHEXString(*built), frame);
    // A frame that carries its own CRC at the end must pass CheckCRC over its full length; this is
    // the check every receiver relies on.
    QVERIFY(CheckCRC(*built, static_cast<int>(built->size())));
}

void TestFrameCodec::getCrcCoversOnlyNumsBytes() {
    std::uint8_t crcL = 0, crcH = 0;
    // Trailing bytes past Nums are not looked at.
    GetCRC(ToBytes(HexBytes("000300280001AABB")), 6, crcL, crcH);
    QCOMPARE(crcL, 0x05);
    QCOMPARE(crcH, 0xD3);
    // With Nums zero or negative no byte is taken in, so both halves keep the CRC-16/MODBUS
    // starting value FF FF.
    for (const int nums : {0, -1}) {
        GetCRC(ToBytes(HexBytes("0003")), nums, crcL, crcH);
        QCOMPARE(crcL, 0xFF);
        QCOMPARE(crcH, 0xFF);
    }
}

void TestFrameCodec::checkCrcRejects_data() {
    QTest::addColumn<QString>("bytes");
    QTest::addColumn<int>("nums");
    QTest::addColumn<bool>("valid");
    QTest::newRow("00 BF 40 is a frame") << "00BF40" << 3 << true;
    QTest::newRow("first byte changed") << "01BF40" << 3 << false;
    QTest::newRow("crc low changed") << "00BE40" << 3 << false;
    QTest::newRow("crc high changed") << "00BF41" << 3 << false;
    QTest::newRow("two bytes are no frame") << "FFFF" << 2 << false;
    QTest::newRow("nums short of the array ignores the tail") << "00030028000105D3EE" << 8 << true;
    // A Nums larger than the array must be refused rather than counted past its end, even when it
    // is far out, at 32767.
    QTest::newRow("nums beyond the array") << "00BF40" << 4 << false;
    QTest::newRow("nums far beyond the array") << "00BF40" << 32767 << false;
    QTest::newRow("empty array") << "" << 3 << false;
}

void TestFrameCodec::checkCrcRejects() {
    QFETCH(QString, bytes);
    QFETCH(int, nums);
    QFETCH(bool, valid);
    QCOMPARE(CheckCRC(ToBytes(HexBytes(bytes)), nums), valid);
}

void TestFrameCodec::hexStringHasTwoUpperDigitsPerByte() {
    QCOMPARE(GetHEXString(ToBytes(HexBytes("0AFF00"))), QStringLiteral("0A FF 00"));
    QCOMPARE(GetHEXString(ToBytes(HexBytes("05D3"))), QStringLiteral("05 D3"));
    QCOMPARE(GetHEXString({}), QString(""));
    // All 256 byte values are compared with Qt's own formatting, so ByteText always yields two
    // uppercase digits; for example, 10 gives "0A".
    for (int v = 0; v < 256; ++v) {
        const QString text = ByteText(static_cast<std::uint8_t>(v));
        QCOMPARE(text, QString::number(v, 16).toUpper().rightJustified(2, u'0'));
    }
}

void TestFrameCodec::hexTextParsesToBytes() {
    // The delimiter is the second argument, and only that character is trimmed from the ends.
    // Digits may be any case and one digit long, so "7" reads as 07.
    QCOMPARE(GetByteArrForHexString("00 03 00 28 00 01", " "), ToBytes(HexBytes("000300280001")));
    QCOMPARE(GetByteArrForHexString("  00 03 00 28 00 01  ", " "),
             ToBytes(HexBytes("000300280001")));
    QCOMPARE(GetByteArrForHexString("0a,Ff,7", ","), ToBytes(HexBytes("0AFF07")));
}

void TestFrameCodec::malformedHexTextFails_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("only spaces") << "   ";
    QTest::newRow("two delimiters in a row") << "00  03";
    QTest::newRow("not hex") << "00 0G";
    QTest::newRow("above FF") << "00 100";
    QTest::newRow("sign") << "00 -1";
    QTest::newRow("tab is not trimmed") << "\t00 03";
    QTest::newRow("hex prefix") << "0x03";
}

void TestFrameCodec::malformedHexTextFails() {
    QFETCH(QString, text);
    QVERIFY(!GetByteArrForHexString(text, " "));
    // CompleteFrame rejects the same texts, so it goes through the same space-delimited parse
    // before any CRC is added.
    QVERIFY(!CompleteFrame(text));
}

void TestFrameCodec::byteToIntegerIsSigned16_data() {
    QTest::addColumn<int>("high");
    QTest::addColumn<int>("low");
    QTest::addColumn<float>("value");
    QTest::newRow("FF 38") << 0xFF << 0x38 << -200.0f;
    QTest::newRow("7F FF") << 0x7F << 0xFF << 32767.0f;
    QTest::newRow("80 00") << 0x80 << 0x00 << -32768.0f;
    QTest::newRow("F8 00 (error value)") << 0xF8 << 0x00 << -2048.0f;
    QTest::newRow("FF FF") << 0xFF << 0xFF << -1.0f;
    QTest::newRow("00 FA") << 0x00 << 0xFA << 250.0f;
}

void TestFrameCodec::byteToIntegerIsSigned16() {
    QFETCH(int, high);
    QFETCH(int, low);
    QFETCH(float, value);
    // The output starts at a value no row expects, so a call that left it untouched fails every
    // row.
    float out = 12345.0f;
    // The high byte comes first and the pair is read as a signed 16-bit number: FF 38 is 0xFF38,
    // which is -200.
    byte_to_Integer(out, static_cast<std::uint8_t>(high), static_cast<std::uint8_t>(low));
    QCOMPARE(out, value);
}

void TestFrameCodec::commaListOfTheDetectionEngine() {
    const auto rates = initArr_Long("300,600,1200,2400,4800,9600,19200,38400,56000,57600,115200");
    QVERIFY(rates);
    QCOMPARE(*rates, (std::vector<std::int32_t>{300, 600, 1200, 2400, 4800, 9600, 19200, 38400,
                                                56000, 57600, 115200}));
    // Spaces around a number and a minus sign are accepted. 2147483647 is the int32 maximum, and
    // one more than that fails in malformedCommaListFails.
    QCOMPARE(*initArr_Long(" 7 ,-8,2147483647"), (std::vector<std::int32_t>{7, -8, 2147483647}));
}

void TestFrameCodec::malformedCommaListFails_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("empty part") << "300,,600";
    QTest::newRow("trailing comma") << "300,600,";
    QTest::newRow("not decimal") << "300,9k6";
    QTest::newRow("hex") << "0x10";
    QTest::newRow("beyond 32 bits") << "2147483648";
}

void TestFrameCodec::malformedCommaListFails() {
    QFETCH(QString, text);
    QVERIFY(!initArr_Long(text));
}

QTEST_GUILESS_MAIN(TestFrameCodec)
#include "tst_FrameCodec.moc"
