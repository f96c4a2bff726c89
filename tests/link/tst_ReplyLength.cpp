/*
 * Checks two things about answers read from a line. First, how long an answer must be, judged from
 * its first bytes and the function code that was asked. Second, when a received buffer holds one
 * whole, correctly framed answer. The first table turns spaced hex text into bytes for
 * AnswerLength and compares the resulting state and byte count. The second table passes framed
 * byte arrays to WholeAnswer, and an empty expected array stands for no answer.
 */
#include "ReplyLength.h"
#include "TestBytes.h"

#include <QTest>

// Lets the State enum serve as a QTest column type and be fetched with QFETCH.
Q_DECLARE_METATYPE(ReplyLength::State)

class TestReplyLength : public QObject {
    Q_OBJECT
private slots:
    void lengthFromTheFirstBytes_data();
    void lengthFromTheFirstBytes();
    void wholeAnswerOnlyWithAllBytesAndGoodCrc_data();
    void wholeAnswerOnlyWithAllBytesAndGoodCrc();
};

void TestReplyLength::lengthFromTheFirstBytes_data() {
    using S = ReplyLength::State;
    QTest::addColumn<QString>("received");
    QTest::addColumn<int>("function");
    QTest::addColumn<S>("state");
    QTest::addColumn<int>("bytes");
    QTest::newRow("nothing yet") << "" << 0x03 << S::NeedMore << 0;
    QTest::newRow("address only") << "00" << 0x03 << S::NeedMore << 0;
    QTest::newRow("03 without its count") << "00 03" << 0x03 << S::NeedMore << 0;
    // A read answer is three leading bytes, then count data bytes, then two more: 3 + 4 + 2 = 9, 3
    // + 0 + 2 = 5, 3 + 255 + 2 = 260.
    QTest::newRow("03, two registers") << "00 03 04" << 0x03 << S::Known << 9;
    QTest::newRow("03, count 0") << "00 03 00" << 0x03 << S::Known << 5;
    QTest::newRow("03, count 255") << "00 03 FF" << 0x03 << S::Known << 260;
    // Answers to 06 and 10 have a fixed length of 8, so the bytes after the function code do not
    // matter.
    QTest::newRow("06 from its function") << "00 06" << 0x06 << S::Known << 8;
    QTest::newRow("10 from its function") << "00 10 02" << 0x10 << S::Known << 8;
    // An exception has the asked code with 0x80 added (0x03 becomes 0x83) and always takes 5
    // bytes.
    QTest::newRow("exception to 03") << "00 83" << 0x03 << S::Known << 5;
    QTest::newRow("exception to 06") << "00 86 02" << 0x06 << S::Known << 5;
    QTest::newRow("exception to 10") << "00 90" << 0x10 << S::Known << 5;
    // A function code that differs from the one asked is Foreign, even when its length would be
    // known.
    QTest::newRow("other function") << "00 06" << 0x03 << S::Foreign << 0;
    QTest::newRow("exception to another") << "00 86" << 0x03 << S::Foreign << 0;
    // Only 03, 06 and 10 are known here, so asking for 04 gives Foreign even when the answer
    // matches.
    QTest::newRow("unknown function asked") << "00 04 02" << 0x04 << S::Foreign << 0;
}

void TestReplyLength::lengthFromTheFirstBytes() {
    QFETCH(QString, received);
    QFETCH(int, function);
    QFETCH(ReplyLength::State, state);
    QFETCH(int, bytes);
    const ReplyLength length =
        AnswerLength(ToBytes(HexBytes(received)), static_cast<std::uint8_t>(function));
    QCOMPARE(length.state, state);
    QCOMPARE(length.bytes, bytes);
}

void TestReplyLength::wholeAnswerOnlyWithAllBytesAndGoodCrc_data() {
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<int>("function");
    QTest::addColumn<QByteArray>("answer"); // empty: none yet
    const QByteArray temps = Framed("00 03 04 01 02 FF DD");
    const QByteArray write = Framed("00 06 01 F4 00 0F");
    const QByteArray exception = Framed("00 83 02");
    QTest::newRow("read, whole") << temps << 0x03 << temps;
    QTest::newRow("read, one byte short") << temps.chopped(1) << 0x03 << QByteArray();
    // Bytes after a whole answer are left out, so only its own length is returned.
    QTest::newRow("read, noise after it") << temps + HexBytes("55 AA") << 0x03 << temps;
    QByteArray bad = temps;
    // Flipping one bit of the last byte must be enough to reject the frame.
    bad[bad.size() - 1] = static_cast<char>(bad.back() ^ 0x01);
    QTest::newRow("read, bad CRC") << bad << 0x03 << QByteArray();
    QTest::newRow("write, whole") << write << 0x06 << write;
    QTest::newRow("exception") << exception << 0x03 << exception;
    QTest::newRow("exception, one byte short") << exception.chopped(1) << 0x03 << QByteArray();
    QTest::newRow("answer to another function") << write << 0x03 << QByteArray();
    // A copy of a read request looks like a read answer with a count of 0
    // at first; its CRC does not fit that length.
    QTest::newRow("echo of a read request") << Framed("00 03 00 28 00 02") << 0x03 << QByteArray();
}

void TestReplyLength::wholeAnswerOnlyWithAllBytesAndGoodCrc() {
    QFETCH(QByteArray, received);
    QFETCH(int, function);
    QFETCH(QByteArray, answer);
    const auto whole = WholeAnswer(ToBytes(received), static_cast<std::uint8_t>(function));
    // Since an empty expected array means no answer, no row can expect an empty answer to be
    // returned.
    QCOMPARE(whole.has_value(), !answer.isEmpty());
    if (whole)
        QCOMPARE(ToQByteArray(*whole), answer);
}

QTEST_APPLESS_MAIN(TestReplyLength)
#include "tst_ReplyLength.moc"
