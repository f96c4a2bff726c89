// The one answer rule: where in what was heard the answer stands, what the
// rest is, and what bytes without an answer say.
#include "AnswerRule.h"
#include "RegisterMap.h"
#include "TestBytes.h"

#include <QTest>

namespace {

using Kind = LinkOutcome::Kind;
using Role = HeardPiece::Role;

// Requests shared by the rows; FindReadRequest's result is dereferenced at once, so both codes
// must be found when the file starts.
const ModbusRequest kReadCh1 = FindReadRequest(RequestCode::ReadCh1)->request;
const ModbusRequest kReadTemps = FindReadRequest(RequestCode::ReadBothTemps)->request;
const ModbusRequest kWriteOffset = WriteOffsetRequest(1, 5);
const ModbusRequest kWriteTypes = WriteBothTypesRequest(0, 7);

// 0x0102 is 258 tenths, the value valuesAndStation decodes.
const QByteArray kAnswer = Framed("00 03 02 01 02"); // channel 1 at 25.8

// Copies a request's frame into a QByteArray so it can be joined with other heard bytes in the
// rows.
QByteArray FrameOf(const ModbusRequest& request) {
    const ByteArray frame = request.Frame();
    return QByteArray(reinterpret_cast<const char*>(frame.data()),
                      static_cast<qsizetype>(frame.size()));
}

// "A" answer, "E" echo, "F" frame, "N" noise: the roles of the pieces in order.
QString Roles(const std::vector<HeardPiece>& pieces) {
    // Turns the pieces into a string of letters so a whole split can be compared in one QCOMPARE.
    QString roles;
    for (const HeardPiece& piece : pieces)
        switch (piece.role) {
        case Role::Answer:
            roles += u'A';
            break;
        case Role::Echo:
            roles += u'E';
            break;
        case Role::Frame:
            roles += u'F';
            break;
        case Role::Noise:
            roles += u'N';
            break;
        }
    return roles;
}

} // namespace

// Declared so these types can be QTest columns and be read back with QFETCH.
Q_DECLARE_METATYPE(ModbusRequest)
Q_DECLARE_METATYPE(LinkOutcome::Kind)
Q_DECLARE_METATYPE(AnswerFault)

class TestAnswerRule : public QObject {
    Q_OBJECT
private slots:
    // Each row: the request, what the port knows of echoes, whether the line
    // is quiet, the bytes heard; then the outcome (a found answer's or, with
    // none, what the bytes would say now), the fault, the answer and the
    // roles of the pieces.
    void search_data() {
        QTest::addColumn<ModbusRequest>("request");
        QTest::addColumn<bool>("echoes");
        QTest::addColumn<bool>("quiet");
        QTest::addColumn<QByteArray>("heard");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<AnswerFault>("fault");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("roles");
        const QByteArray read = FrameOf(kReadCh1);
        const QByteArray write = FrameOf(kWriteOffset);
        const QByteArray types = FrameOf(kWriteTypes);
        const QByteArray typesAnswer = Framed("00 10 02 58 00 02");
        QByteArray badCrc = kAnswer;
        // XOR with a nonzero mask always changes the last byte, so the length and header stay and
        // the row expects a Crc fault, not a Length fault.
        badCrc[badCrc.size() - 1] = char(badCrc.back() ^ 0x5A);
        const auto row = [](const char* name, const ModbusRequest& r, bool echoes, bool quiet,
                            const QByteArray& heard, Kind kind, AnswerFault fault,
                            const QByteArray& answer, const char* roles) {
            QTest::newRow(name) << r << echoes << quiet << heard << kind << fault << answer
                                << QString::fromLatin1(roles);
        };
        const auto none = AnswerFault::None;
        row("answer alone", kReadCh1, false, false, kAnswer, Kind::Normal, none, kAnswer, "A");
        row("nothing", kReadCh1, false, true, {}, Kind::NoAnswer, none, {}, "");
        row("noise before the answer", kReadCh1, false, false, HexBytes("FF 00 FE") + kAnswer,
            Kind::Normal, none, kAnswer, "NA");
        // These three bytes begin like an answer to this read but cannot complete one; the search
        // must step past them to the real answer and leave them as noise.
        row("noise that starts like an answer", kReadCh1, false, false,
            HexBytes("00 03 FF") + kAnswer, Kind::Normal, none, kAnswer, "NA");
        // A repeat after the answer stays apart as a frame and is not taken twice.
        row("a duplicate after the answer", kReadCh1, false, true, kAnswer + kAnswer, Kind::Normal,
            none, kAnswer, "AF");
        row("another station's frame first", kReadCh1, false, false,
            Framed("01 03 02 01 02") + kAnswer, Kind::Normal, none, kAnswer, "FA");
        // Right station and function but four data bytes: it answers another request and is
        // skipped.
        row("another request's answer first", kReadCh1, false, false,
            Framed("00 03 04 01 02 00 03") + kAnswer, Kind::Normal, none, kAnswer, "FA");
        row("the adapter's copy, then the answer", kReadCh1, false, false, read + kAnswer,
            Kind::Normal, none, kAnswer, "EA");
        row("the copy and an exception", kReadCh1, false, false, read + Framed("00 83 02"),
            Kind::Refused, none, Framed("00 83 02"), "EA");
        row("an exception behind noise", kReadCh1, false, false,
            HexBytes("55") + Framed("00 83 02"), Kind::Refused, none, Framed("00 83 02"), "NA");
        row("a sensor break", kReadCh1, false, false, Framed("00 03 02 F8 00"), Kind::SensorBreak,
            none, Framed("00 03 02 F8 00"), "A");
        // Without an answer: what was wrong.
        row("only the copy", kReadCh1, false, true, read, Kind::OnlyEcho, none, {}, "E");
        // Without an answer the outcome names a fault: a Crc or Length fault leaves the bytes as
        // noise, while a whole frame with the wrong length, station or function keeps role F.
        row("a bad CRC", kReadCh1, false, true, badCrc, Kind::BadAnswer, AnswerFault::Crc, {}, "N");
        row("half an answer", kReadCh1, false, true, kAnswer.left(4), Kind::BadAnswer,
            AnswerFault::Length, {}, "N");
        row("two registers for one", kReadCh1, false, true, Framed("00 03 04 01 02 00 03"),
            Kind::BadAnswer, AnswerFault::Length, {}, "F");
        row("another station only", kReadCh1, false, true, Framed("05 03 02 01 02"),
            Kind::BadAnswer, AnswerFault::Address, {}, "F");
        row("another function only", kReadCh1, false, true, Framed("00 06 00 01 00 05"),
            Kind::BadAnswer, AnswerFault::Function, {}, "F");
        row("noise only", kReadCh1, false, true, HexBytes("FF FE FD"), Kind::BadAnswer,
            AnswerFault::Unreadable, {}, "N");
        row("two registers asked, both come", kReadTemps, false, false,
            Framed("00 03 04 01 02 F8 00"), Kind::SensorBreak, none, Framed("00 03 04 01 02 F8 00"),
            "A");
        // A write of one register is answered by a copy of itself.
        row("06: a lone copy, the line still busy", kWriteOffset, false, false, write,
            Kind::OnlyEcho, none, {}, "E");
        // Once the line is quiet and the port is not known to echo, the lone copy is the
        // confirmation.
        row("06: a lone copy once quiet", kWriteOffset, false, true, write, Kind::Normal, none,
            write, "A");
        // On a port known to echo, the same lone copy is only its echo.
        row("06: a lone copy on a port that echoes", kWriteOffset, true, true, write,
            Kind::OnlyEcho, none, {}, "E");
        row("06: copy and answer", kWriteOffset, false, false, write + write, Kind::Normal, none,
            write, "EA");
        row("06: noise, then the confirmation", kWriteOffset, false, true,
            HexBytes("00 FF") + write, Kind::Normal, none, write, "NA");
        // Same station and function, but the frame does not repeat the write, so the write is
        // unconfirmed rather than a bad answer.
        row("06: confirmed with another value", kWriteOffset, false, true,
            Framed("00 06 01 F4 00 06"), Kind::Unconfirmed, AnswerFault::Confirmation, {}, "F");
        row("06: the copy, then another value", kWriteOffset, false, true,
            write + Framed("00 06 01 F4 00 06"), Kind::Unconfirmed, AnswerFault::Confirmation, {},
            "EF");
        // Six bytes of the copy with two wrong ones after them: the garble counts as a Crc fault
        // of the confirmation.
        row("06: a garbled confirmation", kWriteOffset, false, true, write.left(6) + "\x12\x34",
            Kind::Unconfirmed, AnswerFault::Crc, {}, "N");
        row("10: its confirmation", kWriteTypes, false, false, typesAnswer, Kind::Normal, none,
            typesAnswer, "A");
        row("10: copy and confirmation", kWriteTypes, false, false, types + typesAnswer,
            Kind::Normal, none, typesAnswer, "EA");
        row("10: a confirmation of other registers", kWriteTypes, false, true,
            Framed("00 10 02 58 00 01"), Kind::Unconfirmed, AnswerFault::Confirmation, {}, "F");
        row("10: silence", kWriteTypes, false, true, {}, Kind::NoAnswer, none, {}, "");
    }
    void search() {
        QFETCH(ModbusRequest, request);
        QFETCH(bool, echoes);
        QFETCH(bool, quiet);
        QFETCH(QByteArray, heard);
        QFETCH(Kind, kind);
        QFETCH(AnswerFault, fault);
        QFETCH(QByteArray, answer);
        QFETCH(QString, roles);
        const AnswerSearch search = FindAnswer(request, ToBytes(heard), echoes, quiet);
        // Found exactly when the row expects answer bytes.
        QCOMPARE(search.state == AnswerSearch::State::Found, !answer.isEmpty());
        QCOMPARE(search.outcome.kind, kind);
        QCOMPARE(search.outcome.fault, fault);
        QCOMPARE(HexText(search.answer), HexText(answer));
        QCOMPARE(Roles(search.pieces), roles);
        // Every byte heard is in a piece, in order.
        ByteArray joined;
        for (const HeardPiece& piece : search.pieces)
            joined.insert(joined.end(), piece.bytes.begin(), piece.bytes.end());
        QCOMPARE(HexText(joined), HexText(heard));
    }

    // An answer found decodes the read in hand only; the station of a frame
    // from elsewhere is kept for the technician.
    void valuesAndStation() {
        // Noise ahead does not disturb decoding: a one-register read gives one value, 258.
        const AnswerSearch found =
            FindAnswer(kReadCh1, ToBytes(HexBytes("AA") + kAnswer), false, false);
        QCOMPARE(found.outcome.values.size(), std::size_t(1));
        QCOMPARE(found.outcome.values.front().value, 258);
        // A frame from station 7 yields no values; the station is kept as faultAddress.
        const AnswerSearch stray =
            FindAnswer(kReadCh1, ToBytes(Framed("07 03 02 01 02")), false, true);
        QCOMPARE(stray.outcome.faultAddress, std::uint8_t(7));
        QCOMPARE(stray.outcome.bytes, 7);
        QVERIFY(stray.outcome.values.empty());
    }

    // The copy ahead of an answer tells the port echoes; an answer alone does not.
    void echoSeen() {
        QVERIFY(FindAnswer(kReadCh1, ToBytes(FrameOf(kReadCh1) + kAnswer), false, false).echoSeen);
        QVERIFY(!FindAnswer(kReadCh1, ToBytes(kAnswer), false, false).echoSeen);
    }
};

QTEST_GUILESS_MAIN(TestAnswerRule)
#include "tst_AnswerRule.moc"
