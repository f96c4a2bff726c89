// The module's values as a record keeps and shows them, and the range
// warnings a record carries.
#include "RecordValues.h"

#include <QtTest>

// Needed so the data columns can carry these vectors through addColumn and QFETCH.
Q_DECLARE_METATYPE(std::vector<FieldUpdate>)
Q_DECLARE_METATYPE(std::vector<RangeWarning>)

class TestRecordValues : public QObject {
    Q_OBJECT
private slots:
    void keptAndShown() {
        // -2048 is kept as it came, with the third member set, and shows as the error word instead
        // of a temperature.
        const RecordValue open = RecordValueOf({Field::Ch2Temperature, -2048});
        QCOMPARE(open, (RecordValue{"ch2", -2048, true}));
        QCOMPARE(RecordText(open), QStringLiteral("错误"));
        const RecordValue type = RecordValueOf({Field::Ch1Type, 1});
        QCOMPARE(RecordLabel(type.key), QStringLiteral("通道1类型"));
        QCOMPARE(RecordText(type), QStringLiteral("J"));
        // FieldUpdateOf undoes RecordValueOf: the stored value goes back to its field unchanged.
        QCOMPARE(FieldUpdateOf(type), (FieldUpdate{Field::Ch1Type, 1}));
        // A record from a later version keeps a key this one does not know.
        QCOMPARE(RecordLabel("ch3"), QStringLiteral("ch3"));
        // An unknown key shows its stored value as a plain number.
        QCOMPARE(RecordText({"ch3", 7, false}), QStringLiteral("7"));
    }

    void ranges_data() {
        QTest::addColumn<std::vector<FieldUpdate>>("values");
        QTest::addColumn<std::vector<RangeWarning>>("warnings");
        // Type code 6 reading 25.3 ℃ is outside its working range on channel 1.
        QTest::newRow("B at room temperature")
            << std::vector<FieldUpdate>{{Field::Ch1Type, 6}, {Field::Ch1Temperature, 253}}
            << std::vector<RangeWarning>{{1, RangeState::OutsideWorking}};
        // The warnings come out by channel, 1 then 2, although channel 2 was given first; a
        // channel inside its range still gets an Ok entry.
        QTest::newRow("T at 500") << std::vector<FieldUpdate>{{Field::Ch2Type, 4},
                                                              {Field::Ch2Temperature, 5000},
                                                              {Field::Ch1Type, 0},
                                                              {Field::Ch1Temperature, 253}}
                                  << std::vector<RangeWarning>{{1, RangeState::Ok},
                                                               {2, RangeState::Impossible}};
        // No warning comes from a channel reading -2048, from type code 9, or from the module's
        // own temperature.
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
        // Compared as whole vectors, so both order and count matter.
        QCOMPARE(RangeWarningsOf(values), warnings);
    }
};

QTEST_APPLESS_MAIN(TestRecordValues)
#include "tst_RecordValues.moc"
