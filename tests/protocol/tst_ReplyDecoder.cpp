/*
 * Checks DecodeReply, which turns a reply under a pending request code into field updates, against
 * hand-built replies. Each table row gives the code, the reply bytes without CRC and the expected
 * updates, written as one string that Describe builds. decode() adds the CRC through FramedBytes
 * before decoding. A separate case feeds raw arrays too short to hold their data plus a CRC. Baud
 * and type fields are compared by list position through ListPosition, and the others by FieldText.
 */
#include "FrameCodec.h"
#include "ReplyDecoder.h"
#include "TestBytes.h"

#include <QTest>

namespace {

// Maps each Field to a fixed label used only in the expected strings; the trailing "?" is reached
// only for a value outside the listed enumerators.
QString FieldName(Field field) {
    switch (field) {
    case Field::Ch1Temperature:
        return "CH1";
    case Field::Ch2Temperature:
        return "CH2";
    case Field::ModuleTemperature:
        return "NtcTemp";
    case Field::Ch1Offset:
        return "just1";
    case Field::Ch2Offset:
        return "just2";
    case Field::StationAddress:
        return "fhGPRSaddr";
    case Field::ModuleBaud:
        return "bt";
    case Field::Ch1Type:
        return "Array_type_CH1";
    case Field::Ch2Type:
        return "Array_type_CH2";
    }
    return "?";
}

// "CH1=25.8; bt@5": texts after '=', list positions after '@', in order.
QString Describe(const std::vector<FieldUpdate>& updates) {
    QStringList parts;
    for (const FieldUpdate& update : updates) {
        const FieldKind kind = FactsOf(update.field).kind;
        // Baud and type fields are compared by list position. A value outside the list yields no
        // position and adds nothing, so a refused read shows as an empty string; for example, baud
        // code 12 gives "".
        if (kind != FieldKind::Baud && kind != FieldKind::Type)
            parts << FieldName(update.field) + '=' + FieldText(update);
        else if (const auto position = ListPosition(update)) // a list refuses the others
            parts << FieldName(update.field) + '@' + QString::number(*position);
    }
    return parts.join("; ");
}

} // namespace

class TestReplyDecoder : public QObject {
    Q_OBJECT

private slots:
    void decode_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("reply"); // without CRC
        QTest::addColumn<QString>("updates");

        // The code is kept as an int and cast to RequestCode in decode(), so rows can also name
        // codes that have no read, such as -1 and 7.
        const auto row = [](const char* name, int code, const char* reply, const char* updates) {
            QTest::newRow(name) << code << QString(reply) << QString::fromUtf8(updates);
        };
        // Temperatures and offsets.
        row("CH1 25.8", 2, "00 03 02 01 02", "CH1=25.8");
        row("CH1 error value", 2, "00 03 02 F8 00", "CH1=错误");
        row("CH2 zero", 3, "00 03 02 00 00", "CH2=0");
        row("both temps", 6, "00 03 04 01 02 F8 00", "CH1=25.8; CH2=错误");
        // 0x00FA is 250, which the module temperature shows as 25, with no decimal.
        row("module temp", 8, "00 03 02 00 FA", "NtcTemp=25");
        row("module temp error", 8, "00 03 02 F8 00", "NtcTemp=错误");
        // Under an offset read, 0xF800 is the signed value -2048 and shows as -204.8, not as the
        // error text it gives for temperatures.
        row("offset shows -2048", 31, "00 03 02 F8 00", "just1=-204.8");
        row("offset CH2 -1.5", 32, "00 03 02 FF F1", "just2=-1.5");
        row("both offsets", 35, "00 03 04 00 0F FF F1", "just1=1.5; just2=-1.5");
        // 0x8000 and 0x7FFF are the signed 16-bit limits -32768 and 32767.
        row("offset extremes", 35, "00 03 04 80 00 7F FF", "just1=-3276.8; just2=3276.7");
        // Station address is unsigned.
        row("station 300", 9, "00 03 02 01 2C", "fhGPRSaddr=300");
        // 0xFFFF reads as 65535, not as -1.
        row("station 65535", 9, "00 03 02 FF FF", "fhGPRSaddr=65535");
        // Baud code from the low byte alone; the window's guard handles 8.
        row("baud 43000 as read", 10, "00 03 02 00 08", "bt@8");
        // Only the low byte 0x0B counts, giving 11; the high byte 0x01 is dropped.
        row("baud ignores high byte", 10, "00 03 02 01 0B", "bt@11");
        row("baud 12 refused", 10, "00 03 02 00 0C", "");
        // Type reads: single registers use the whole word, the pair low bytes.
        row("type CH1 N", 20, "00 03 02 00 07", "Array_type_CH1@7");
        row("type CH2 K", 21, "00 03 02 00 00", "Array_type_CH2@0");
        // A single type read takes the whole word: 0x0102 is 258, which is outside the list, so
        // nothing is decoded.
        row("type 258 refused", 20, "00 03 02 01 02", "");
        row("type 256 refused", 21, "00 03 02 01 00", "");
        row("type 8 refused", 20, "00 03 02 00 08", "");
        row("both types", 28, "00 03 04 00 07 01 02", "Array_type_CH1@7; Array_type_CH2@2");
        // The pair read keeps only the low bytes: FF 01 gives 1 and FF 00 gives 0.
        row("both types high bytes ignored", 28, "00 03 04 FF 01 FF 00",
            "Array_type_CH1@1; Array_type_CH2@0");
        // Each register of the pair is judged on its own: 9 is refused for CH1, while CH2's 3
        // still comes through.
        row("both types CH1 refused", 28, "00 03 04 00 09 00 03", "Array_type_CH2@3");
        // More registers than asked for answer another read.
        row("longer read reply", 2, "00 03 04 01 02 00 03", "");
        // Replies that do not answer the pending read decode nothing.
        row("exception reply", 2, "00 83 02", "");
        row("exception under type read", 20, "00 83 02", "");
        row("write echo under write code", 0, "00 06 01 F4 00 0F", "");
        row("write echo under read code", 31, "00 06 01 F4 00 0F", "");
        row("multi-write echo", 35, "00 10 01 F4 00 02", "");
        row("multi-write echo under type read", 20, "00 10 02 58 00 02", "");
        row("exception with data", 2, "00 83 02 01 02", "");
        row("other function", 2, "00 04 02 01 02", "");
        row("short reply", 2, "00 03 02 01", "");
        // The byte count says 4 but only two data bytes follow, so the reply is dropped rather
        // than read short.
        row("count promises more than sent", 6, "00 03 04 01 02", "");
        row("one register under both temps", 6, "00 03 02 01 02", "");
        row("one register under both types", 28, "00 03 02 00 07", "");
        row("one register under both offsets", 35, "00 03 02 00 0F", "");
        // -1 is not a read code, so even a well-formed 10-byte reply decodes nothing.
        row("auto-detect owns the line", -1, "00 03 0A 00 01 00 00 00 05 00 00 00 FA", "");
        row("unknown code", 7, "00 03 02 01 02", "");
    }

    void decode() {
        QFETCH(int, code);
        QFETCH(QString, reply);
        QFETCH(QString, updates);
        const ByteArray bytes = FramedBytes(reply);
        // FramedBytes appends the CRC. Checking it first keeps a framing mistake from passing as a
        // row that expects no updates.
        QVERIFY(CheckCRC(bytes, static_cast<int>(bytes.size())));
        QCOMPARE(Describe(DecodeReply(static_cast<RequestCode>(code), bytes)), updates);
    }

    // The decoder takes the last two bytes as CRC, so data bytes are never
    // read from them or from past the end.
    void arraysShortOfTheirCrcDecodeNothing() {
        // Once the last two bytes are taken as CRC, the five-byte array keeps only its header. The
        // eight-byte array keeps three of the four data bytes its count promises.
        const std::vector<ByteArray> replies{
            {},
            {0x00, 0x03},
            {0x00, 0x03, 0x02},
            {0x00, 0x03, 0x02, 0x01, 0x02},
            {0x00, 0x03, 0x02, 0x01, 0x02, 0x05},
            {0x00, 0x03, 0x04, 0x01, 0x02, 0xF8, 0x00, 0x00},
        };
        for (const ByteArray& reply : replies) {
            // The codes cover one- and two-register reads, plus the station, baud and type
            // decoders.
            for (const int code : {2, 6, 9, 10, 20, 28, 35})
                QVERIFY2(
                    DecodeReply(static_cast<RequestCode>(code), reply).empty(),
                    qPrintable(QStringLiteral("code %1, %2").arg(code).arg(GetHEXString(reply))));
        }
    }
};

QTEST_APPLESS_MAIN(TestReplyDecoder)
#include "tst_ReplyDecoder.moc"
