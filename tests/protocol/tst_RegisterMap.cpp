#include "Encodings.h"
#include "RegisterMap.h"
#include "TestBytes.h"

#include <QTest>

Q_DECLARE_METATYPE(std::vector<Field>)

namespace {

// The frame a command text goes out as, CRC included.
QString Wire(const QString& commandText) {
    return HexText(Framed(commandText));
}

} // namespace

class TestRegisterMap : public QObject {
    Q_OBJECT

private slots:
    void readRequests_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<std::vector<Field>>("blanks");
        QTest::addColumn<int>("firstRegister");
        QTest::addColumn<int>("registerCount");
        QTest::addColumn<QString>("commandText");

        using F = Field;
        const auto row = [](const char* name, int code, std::vector<Field> blanks, int first,
                            int count, const char* text) {
            QTest::newRow(name) << code << blanks << first << count << QString(text);
        };
        row("CH1", 2, {F::Ch1Temperature}, 0x28, 1, "00 03 00 28 00 01");
        row("CH2", 3, {F::Ch2Temperature}, 0x29, 1, "00 03 00 29 00 01");
        row("both temps", 6, {F::Ch1Temperature, F::Ch2Temperature}, 0x28, 2, "00 03 00 28 00 02");
        row("module temp", 8, {F::ModuleTemperature}, 0x05, 1, "00 03 00 05 00 01");
        row("station", 9, {F::StationAddress}, 0x01, 1, "00 03 00 01 00 01");
        row("baud", 10, {}, 0x03, 1, "00 03 00 03 00 01");
        row("offset CH1", 31, {F::Ch1Offset}, 0x1F4, 1, "00 03 01 F4 00 01");
        row("offset CH2", 32, {F::Ch2Offset}, 0x1F5, 1, "00 03 01 F5 00 01");
        row("both offsets", 35, {F::Ch1Offset, F::Ch2Offset}, 0x1F4, 2, "00 03 01 F4 00 02");
        row("type CH1", 20, {}, 0x258, 1, "00 03 02 58 00 01");
        row("type CH2", 21, {}, 0x259, 1, "00 03 02 59 00 01");
        row("both types", 28, {}, 0x258, 2, "00 03 02 58 00 02");
    }

    void readRequests() {
        QFETCH(int, code);
        QFETCH(std::vector<Field>, blanks);
        QFETCH(int, firstRegister);
        QFETCH(int, registerCount);
        QFETCH(QString, commandText);

        const ReadRequest* request = FindReadRequest(static_cast<RequestCode>(code));
        QVERIFY(request != nullptr);
        QCOMPARE(static_cast<int>(request->code), code);
        QVERIFY(request->blanks == blanks);
        QCOMPARE(request->firstRegister, firstRegister);
        QCOMPARE(request->registerCount, registerCount);
        QCOMPARE(request->fills.size(), static_cast<std::size_t>(registerCount));
        QCOMPARE(request->commandText, commandText);
    }

    void readListHasNoneMissingOrExtra() {
        std::vector<int> codes;
        for (const ReadRequest& request : ReadRequests())
            codes.push_back(static_cast<int>(request.code));
        QCOMPARE(codes, (std::vector<int>{2, 3, 6, 8, 9, 10, 31, 32, 35, 20, 21, 28}));
    }

    void codesWithoutReadHaveNoRequest() {
        for (const int code : {-1, 0, 1, 7, 29, 36})
            QVERIFY2(FindReadRequest(static_cast<RequestCode>(code)) == nullptr,
                     qPrintable(QString::number(code)));
    }

    void blankTextIsEmptyOnlyForModuleTemperature() {
        QCOMPARE(BlankText(Field::ModuleTemperature), QString(""));
        for (const Field field : {Field::Ch1Temperature, Field::Ch2Temperature, Field::Ch1Offset,
                                  Field::Ch2Offset, Field::StationAddress})
            QCOMPARE(BlankText(field), QString(" "));
    }

    void readFrameCarriesCrc() {
        QCOMPARE(Wire(FindReadRequest(RequestCode::ReadCh1)->commandText),
                 QString("00 03 00 28 00 01 05 D3"));
    }

    // Expected CRCs cross-checked with pymodbus' computeCRC.
    void writeFrames_data() {
        QTest::addColumn<QString>("commandText");
        QTest::addColumn<QString>("frame");

        const auto row = [](const char* name, const QString& text, const char* frame) {
            QTest::newRow(name) << text << QString(frame);
        };
        row("station 1", WriteStationCommand(1), "00 06 00 01 00 01 18 1B");
        row("station 300", WriteStationCommand(300), "00 06 00 01 01 2C D9 96");
        row("station 65535", WriteStationCommand(65535), "00 06 00 01 FF FF D8 6B");
        row("baud 9600", WriteBaudCommand(5), "00 06 00 03 00 05 B8 18");
        row("baud 115200", WriteBaudCommand(11), "00 06 00 03 00 0B 39 DC");
        row("offset CH1 1.5", WriteOffsetCommand(1, 0x000F), "00 06 01 F4 00 0F 88 11");
        row("offset CH2 -12.8", WriteOffsetCommand(2, 0xFF80), "00 06 01 F5 FF 80 D9 85");
        row("offsets 1.5/-1.5", WriteBothOffsetsCommand(0x000F, 0xFFF1),
            "00 10 01 F4 00 02 04 00 0F FF F1 44 03");
        row("type CH1 K", WriteTypeCommand(1, 0), "00 06 02 58 00 00 08 70");
        row("type CH2 N", WriteTypeCommand(2, 7), "00 06 02 59 00 07 18 72");
        row("type CH1 none", WriteTypeCommand(1, -1), "00 06 02 58 00 FF 48 30");
        row("types K/N", WriteBothTypesCommand(0, 7), "00 10 02 58 00 02 04 00 00 00 07 AB 6B");
    }

    void writeFrames() {
        QFETCH(QString, commandText);
        QFETCH(QString, frame);
        QCOMPARE(Wire(commandText), frame);
    }

    // The chains the offset and station buttons run: field text, encoding, frame.
    void fieldTextsToFrames() {
        QCOMPARE(Wire(WriteBothOffsetsCommand(*EncodeOffset("1.5"), *EncodeOffset("-1.5"))),
                 QString("00 10 01 F4 00 02 04 00 0F FF F1 44 03"));
        QCOMPARE(Wire(WriteOffsetCommand(2, *EncodeOffset("-12.8"))),
                 QString("00 06 01 F5 FF 80 D9 85"));
        QCOMPARE(Wire(WriteStationCommand(*EncodeStation("300"))),
                 QString("00 06 00 01 01 2C D9 96"));
    }
};

QTEST_APPLESS_MAIN(TestRegisterMap)
#include "tst_RegisterMap.moc"
