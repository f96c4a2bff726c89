/*
 * Table tests for the converters between field text and 16-bit register words. EncodeOffset turns
 * decimal text into a signed word in tenths, stored in two's complement. EncodeStation turns text
 * into an unsigned address. Both return an empty optional for text they reject, and the rows are
 * built through shared helpers. Loops over every signed 16-bit value check DecimalText against
 * printf formatting and check that EncodeOffset inverts it, and one test pins which position
 * GuardBaudPosition moves.
 */
#include "Encodings.h"

#include <QTest>

// Registered so QTest columns and QFETCH can carry an optional word.
Q_DECLARE_METATYPE(std::optional<std::uint16_t>)

namespace {

// The empty optional that stands for rejected text.
const std::optional<std::uint16_t> kRejected;

// Rows of field text -> register word (or kRejected), tagged by the text.
void WordColumns() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<std::uint16_t>>("word");
}

// The text doubles as the row tag; the null-string row is added by hand because Row cannot build
// it.
void Row(const char* text, std::optional<std::uint16_t> word) {
    QTest::newRow(text) << QString(text) << word;
}

} // namespace

class TestEncodings : public QObject {
    Q_OBJECT

private slots:
    void offset_data() {
        WordColumns();
        // Offsets count tenths in two's complement: 1.5 is 15 (0x000F), and -1.5 is 65536 - 15 =
        // 0xFFF1.
        Row("1.5", 0x000F);
        Row("-1.5", 0xFFF1);
        Row("12.7", 0x007F);
        Row("-12.8", 0xFF80);
        Row("0", 0x0000);
        Row("-0", 0x0000);
        Row("25", 250);
        Row("+2.5", 25);
        Row(".5", 5);
        Row("7.", 70);
        Row(" 1.5 ", 0x000F);
        Row("007.30", 73);
        // Halves go to the even neighbour; anything past the half decides.
        Row("1.25", 12);
        Row("0.25", 2);
        Row("1.15", 12);
        Row("1.35", 14);
        Row("-1.25", static_cast<std::uint16_t>(-12));
        Row("-1.35", static_cast<std::uint16_t>(-14));
        // These two rows need the digits kept exactly: rounded through a double, both texts equal
        // 1.25 and would give 12.
        Row("1.2500000000000000001", 13);
        Row("1.2499999999999999999", 12);
        Row("1.26", 13);
        // -0.06 is -0.6 tenths, which rounds to -1, stored as 0xFFFF.
        Row("-0.06", 0xFFFF);
        Row("0.05", 0);
        Row("-0.04", 0);
        // No range test short of 16 bits.
        Row("3276.7", 0x7FFF);
        Row("-3276.8", 0x8000);
        Row("3276.74", 0x7FFF);
        Row("-3276.85", 0x8000);
        Row("3276.8", kRejected);
        Row("3276.75", kRejected);
        Row("-3276.9", kRejected);
        Row("99999999999999999999", kRejected);
        // Not numbers, such as the blank a failed read leaves behind.
        QTest::newRow("empty") << QString() << kRejected;
        Row(" ", kRejected);
        Row("abc", kRejected);
        Row("-", kRejected);
        Row(".", kRejected);
        Row("1.2.3", kRejected);
        Row("1,5", kRejected);
        Row("1e2", kRejected);
        Row("--1", kRejected);
        Row("1 5", kRejected);
        Row("0x10", kRejected);
    }

    void offset() {
        QFETCH(QString, text);
        QFETCH(std::optional<std::uint16_t>, word);
        QCOMPARE(EncodeOffset(text), word);
    }

    void station_data() {
        WordColumns();
        Row("1", 0x0001);
        // Addresses are plain unsigned numbers: 300 is 0x012C.
        Row("300", 0x012C);
        Row("0", 0);
        Row("65535", 0xFFFF);
        Row(" 12 ", 12);
        Row("0065535", 0xFFFF);
        Row("65536", kRejected);
        Row("4294967296", kRejected);
        Row("-1", kRejected);
        // Fractions round to the nearest address, halves to even.
        Row("2.5", 2);
        Row("1.5", 2);
        Row("2.5000000000000000001", 3);
        Row("2.4999999999999999999", 2);
        Row("7.6", 8);
        Row(".5", 0);
        Row("65535.4", 0xFFFF);
        Row("65534.5", 0xFFFE);
        // -0.5 rounds to even zero and is accepted, while -0.6 rounds to -1 and is rejected.
        Row("-0.5", 0);
        // Rounding into 65536 or below zero would wrap into another address.
        Row("65535.5", kRejected);
        Row("-0.6", kRejected);
        Row(" ", kRejected);
        Row(".", kRejected);
        Row("abc", kRejected);
        Row("12a", kRejected);
    }

    void station() {
        QFETCH(QString, text);
        QFETCH(std::optional<std::uint16_t>, word);
        QCOMPARE(EncodeStation(text), word);
    }

    void baudGuardMovesOnly43000To9600() {
        for (int position = -1; position <= 11; ++position)
            QCOMPARE(GuardBaudPosition(position), position == 8 ? 5 : position);
    }

    void decimalTextExamples_data() {
        QTest::addColumn<int>("tenths");
        QTest::addColumn<QString>("text");
        QTest::newRow("258") << 258 << "25.8";
        // Whole values drop the ".0", and values below one keep a leading zero.
        QTest::newRow("250") << 250 << "25";
        QTest::newRow("-15") << -15 << "-1.5";
        QTest::newRow("5") << 5 << "0.5";
        QTest::newRow("-5") << -5 << "-0.5";
        QTest::newRow("0") << 0 << "0";
        QTest::newRow("-2048") << -2048 << "-204.8";
        QTest::newRow("32767") << 32767 << "3276.7";
        QTest::newRow("-32768") << -32768 << "-3276.8";
    }

    void decimalTextExamples() {
        QFETCH(int, tenths);
        QFETCH(QString, text);
        QCOMPARE(DecimalText(tenths), text);
    }

    // Every 16-bit value against a formulation through fixed-point printing.
    void decimalTextWholeRange() {
        for (int tenths = -32768; tenths <= 32767; ++tenths) {
            // The reference prints one decimal and chops a trailing ".0": 250 gives "25.0", then
            // "25".
            QString expected = QString::asprintf("%.1f", tenths / 10.0);
            if (expected.endsWith(QLatin1String(".0")))
                expected.chop(2);
            if (DecimalText(tenths) != expected)
                QFAIL(qPrintable(QStringLiteral("%1: got %2, expected %3")
                                     .arg(tenths)
                                     .arg(DecimalText(tenths), expected)));
        }
    }

    // Encoding a shown value gives back its register word.
    void offsetRoundTripsThroughDecimalText() {
        for (int tenths = -32768; tenths <= 32767; ++tenths) {
            // For example -15 shows as "-1.5", which must encode back to 0xFFF1, the word of -15.
            const auto word = EncodeOffset(DecimalText(tenths));
            if (word != static_cast<std::uint16_t>(tenths))
                QFAIL(qPrintable(QStringLiteral("%1 did not round-trip").arg(tenths)));
        }
    }
};

QTEST_APPLESS_MAIN(TestEncodings)
#include "tst_Encodings.moc"
