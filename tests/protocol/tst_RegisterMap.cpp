// The module's requests against frames that an independent Modbus
// implementation (pymodbus, run by pymodbus_frames.py) builds from the
// module's register layout: every read the window sends, and the writes.
#include "Encodings.h"
#include "RegisterMap.h"
#include "TestBytes.h"

#include <QProcess>
#include <QTest>
#include <map>

Q_DECLARE_METATYPE(std::vector<Field>)

namespace {

using F = Field;

// Each read: its code, the fields it blanks, and the request in the
// module's terms (holding registers, first and count), as pymodbus takes it.
struct ReadRow {
    const char* name;
    RequestCode code;
    std::vector<Field> blanks;
    int first;
    int count;
};

const std::vector<ReadRow>& ReadRows() {
    static const std::vector<ReadRow> rows = {
        {"CH1", RequestCode::ReadCh1, {F::Ch1Temperature}, 0x28, 1},
        {"CH2", RequestCode::ReadCh2, {F::Ch2Temperature}, 0x29, 1},
        {"both temps", RequestCode::ReadBothTemps, {F::Ch1Temperature, F::Ch2Temperature}, 0x28, 2},
        {"module temp", RequestCode::ReadModuleTemp, {F::ModuleTemperature}, 0x05, 1},
        {"station", RequestCode::ReadStation, {F::StationAddress}, 0x01, 1},
        {"baud", RequestCode::ReadBaud, {}, 0x03, 1},
        {"offset CH1", RequestCode::ReadOffsetCh1, {F::Ch1Offset}, 0x1F4, 1},
        {"offset CH2", RequestCode::ReadOffsetCh2, {F::Ch2Offset}, 0x1F5, 1},
        {"both offsets", RequestCode::ReadBothOffsets, {F::Ch1Offset, F::Ch2Offset}, 0x1F4, 2},
        {"type CH1", RequestCode::ReadTypeCh1, {}, 0x258, 1},
        {"type CH2", RequestCode::ReadTypeCh2, {}, 0x259, 1},
        {"both types", RequestCode::ReadBothTypes, {}, 0x258, 2},
    };
    return rows;
}

QString ReadRequestText(const ReadRow& row) {
    return QStringLiteral("read %1 %2").arg(row.first).arg(row.count);
}

// Each write the window builds, and the same write as pymodbus takes it.
struct WriteRow {
    const char* name;
    ModbusRequest write;
    QString request;
};

const std::vector<WriteRow>& WriteRows() {
    static const std::vector<WriteRow> rows = {
        {"station 1", WriteStationRequest(1), "write 0x01 1"},
        {"station 300", WriteStationRequest(300), "write 0x01 300"},
        {"station 65535", WriteStationRequest(65535), "write 0x01 65535"},
        {"station from text 300", WriteStationRequest(*EncodeStation("300")), "write 0x01 300"},
        {"baud 9600", WriteBaudRequest(5), "write 0x03 5"},
        {"baud 115200", WriteBaudRequest(11), "write 0x03 11"},
        {"offset CH1 1.5", WriteOffsetRequest(1, *EncodeOffset("1.5")), "write 0x1F4 15"},
        {"offset CH2 -12.8", WriteOffsetRequest(2, *EncodeOffset("-12.8")), "write 0x1F5 0xFF80"},
        {"offsets 1.5/-1.5", WriteBothOffsetsRequest(*EncodeOffset("1.5"), *EncodeOffset("-1.5")),
         "write-many 0x1F4 15 0xFFF1"},
        {"type CH1 K", WriteTypeRequest(1, 0), "write 0x258 0"},
        {"type CH2 N", WriteTypeRequest(2, 7), "write 0x259 7"},
        {"type CH1 none", WriteTypeRequest(1, -1), "write 0x258 0xFF"},
        {"types K/N", WriteBothTypesRequest(0, 7), "write-many 0x258 0 7"},
    };
    return rows;
}

// The frame a command text goes out as, CRC included.
QString Wire(const ModbusRequest& request) {
    return HexText(request.Frame());
}

} // namespace

// Under Wine a Windows program cannot wait for a Linux one (the process
// handle never signals: tests/windows/wine-limits/UnixProcessWait.c), and
// pymodbus is a Linux python3's: the frames are compared with it on Linux.
#ifdef Q_OS_WIN
#define NEEDS_PYMODBUS()                                                                           \
    QSKIP("pymodbus runs in a Linux python3, which a program under Wine cannot wait for")
#else
#define NEEDS_PYMODBUS()
#endif

class TestRegisterMap : public QObject {
    Q_OBJECT

private slots:
    // pymodbus builds every frame the cases compare with, in one run.
    void initTestCase() {
#ifdef Q_OS_WIN
        return; // see NEEDS_PYMODBUS
#endif
        QStringList requests;
        for (const ReadRow& row : ReadRows())
            requests << ReadRequestText(row);
        for (const WriteRow& row : WriteRows())
            requests << row.request;
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QX57_PYMODBUS_FRAMES)});
        QVERIFY2(python.waitForStarted(), "no /usr/bin/python3");
        python.write((requests.join(u'\n') + u'\n').toLatin1());
        python.closeWriteChannel();
        QVERIFY(python.waitForFinished(30000));
        QVERIFY2(python.exitCode() != 77, "python3-pymodbus is missing: run scripts/install-deps");
        QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
        const QStringList frames =
            QString::fromLatin1(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(frames.size(), requests.size());
        for (qsizetype i = 0; i < requests.size(); ++i)
            pymodbus_[requests[i]] = frames[i];
    }

    void readRequests_data() {
        QTest::addColumn<int>("row");
        for (std::size_t i = 0; i < ReadRows().size(); ++i)
            QTest::newRow(ReadRows()[i].name) << static_cast<int>(i);
    }

    void readRequests() {
        NEEDS_PYMODBUS();
        QFETCH(int, row);
        const ReadRow& expected = ReadRows()[static_cast<std::size_t>(row)];
        const ReadRequest* request = FindReadRequest(expected.code);
        QVERIFY(request != nullptr);
        QCOMPARE(Wire(request->request), pymodbus_.at(ReadRequestText(expected)));
        QVERIFY(request->blanks == expected.blanks);
        // The decoder walks the registers the request asked for.
        QCOMPARE(request->firstRegister, expected.first);
        QCOMPARE(request->registerCount, expected.count);
        QCOMPARE(request->fills.size(), static_cast<std::size_t>(expected.count));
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

    void writeFrames_data() {
        QTest::addColumn<int>("row");
        for (std::size_t i = 0; i < WriteRows().size(); ++i)
            QTest::newRow(WriteRows()[i].name) << static_cast<int>(i);
    }

    void writeFrames() {
        NEEDS_PYMODBUS();
        QFETCH(int, row);
        const WriteRow& expected = WriteRows()[static_cast<std::size_t>(row)];
        QCOMPARE(Wire(expected.write), pymodbus_.at(expected.request));
    }

private:
    std::map<QString, QString> pymodbus_;
};

QTEST_GUILESS_MAIN(TestRegisterMap)
#include "tst_RegisterMap.moc"
