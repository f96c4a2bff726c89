// The module's values as a record keeps and shows them, and the range
// warnings a record carries.
#include "RecordValues.h"

#include <QtTest>

Q_DECLARE_METATYPE(std::vector<FieldUpdate>)
Q_DECLARE_METATYPE(std::vector<RangeWarning>)
Q_DECLARE_METATYPE(std::vector<int>)
Q_DECLARE_METATYPE(TrendState)

class TestRecordValues : public QObject {
    Q_OBJECT
private slots:
    void keptAndShown() {
        const RecordValue open = RecordValueOf({Field::Ch2Temperature, -2048});
        QCOMPARE(open, (RecordValue{"ch2", -2048, true}));
        QCOMPARE(RecordText(open), QStringLiteral("错误"));
        const RecordValue type = RecordValueOf({Field::Ch1Type, 1});
        QCOMPARE(RecordLabel(type.key), QStringLiteral("通道1类型"));
        QCOMPARE(RecordText(type), QStringLiteral("J"));
        QCOMPARE(FieldUpdateOf(type), (FieldUpdate{Field::Ch1Type, 1}));
        // A record from a later version keeps a key this one does not know.
        QCOMPARE(RecordLabel("ch3"), QStringLiteral("ch3"));
        QCOMPARE(RecordText({"ch3", 7, false}), QStringLiteral("7"));
    }

    // Only the five words of an answer to the probe, as they came.
    void probeRegisters() {
        const ByteArray answer{0x00, 0x03, 0x0A, 0x00, 0x57, 0x00, 0x01, 0x01,
                               0x02, 0x00, 0x05, 0x80, 0x04, 0xAA, 0xBB};
        QCOMPARE(ProbeRegistersOf(answer),
                 (ProbeRegisters{0x0057, 0x0001, 0x0102, 0x0005, 0x8004}));
        const ByteArray oneWord{0x00, 0x03, 0x02, 0x00, 0x57, 0xAA, 0xBB};
        QCOMPARE(ProbeRegistersOf(oneWord), std::nullopt);
        ByteArray refused = answer;
        refused[1] = 0x83;
        QCOMPARE(ProbeRegistersOf(refused), std::nullopt);
    }

    // Readings a second apart, in tenths; the verdict at the last.
    void trendState_data() {
        QTest::addColumn<std::vector<int>>("tenths");
        QTest::addColumn<TrendState>("state");
        QTest::newRow("59 s: too short to tell") << std::vector<int>(60, 253) << TrendState::None;
        QTest::newRow("60 s within 0.1") << [] {
            std::vector<int> v(61, 253);
            v[10] = 254;
            return v;
        }() << TrendState::Stable;
        QTest::newRow("moved 0.2") << [] {
            std::vector<int> v(61, 253);
            v[30] = 255;
            return v;
        }() << TrendState::Unstable;
        QTest::newRow("open sensor at the end") << [] {
            std::vector<int> v(61, 253);
            v.back() = -2048;
            return v;
        }() << TrendState::Unstable;
    }
    void trendState() {
        QFETCH(std::vector<int>, tenths);
        QFETCH(TrendState, state);
        ReadingSeries series(1000);
        for (std::size_t i = 0; i < tenths.size(); ++i)
            series.Append(1'000'000 + static_cast<qint64>(i) * 1000,
                          static_cast<std::int16_t>(tenths[i]));
        QCOMPARE(TrendStateOf(series), state);
    }

    void ranges_data() {
        QTest::addColumn<std::vector<FieldUpdate>>("values");
        QTest::addColumn<std::vector<RangeWarning>>("warnings");
        QTest::newRow("B at room temperature")
            << std::vector<FieldUpdate>{{Field::Ch1Type, 6}, {Field::Ch1Temperature, 253}}
            << std::vector<RangeWarning>{{1, RangeState::OutsideWorking}};
        QTest::newRow("T at 500") << std::vector<FieldUpdate>{{Field::Ch2Type, 4},
                                                              {Field::Ch2Temperature, 5000},
                                                              {Field::Ch1Type, 0},
                                                              {Field::Ch1Temperature, 253}}
                                  << std::vector<RangeWarning>{{1, RangeState::Ok},
                                                               {2, RangeState::Impossible}};
        QTest::newRow("open sensor, unknown type, no type")
            << std::vector<FieldUpdate>{{Field::Ch1Type, 0},
                                        {Field::Ch1Temperature, -2048},
                                        {Field::Ch2Type, 9},
                                        {Field::Ch2Temperature, 100},
                                        {Field::ModuleTemperature, 250}}
            << std::vector<RangeWarning>{};
    }
    void ranges() {
        QFETCH(std::vector<FieldUpdate>, values);
        QFETCH(std::vector<RangeWarning>, warnings);
        QCOMPARE(RangeWarningsOf(values), warnings);
    }
};

QTEST_APPLESS_MAIN(TestRecordValues)
#include "tst_RecordValues.moc"
