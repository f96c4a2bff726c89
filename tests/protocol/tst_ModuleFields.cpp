// The table of the module's fields: every field has its row, its names are
// unique, and a value is shown as the window and qx57ctl show it.
#include "ModuleFields.h"

#include <QSet>
#include <QTest>

class TestModuleFields : public QObject {
    Q_OBJECT
private slots:
    void everyFieldHasOneRow() {
        QSet<QString> keys, labels, names, profiles;
        QSet<int> registers;
        // Casting 0..kFieldCount-1 to Field walks every field, and the facts.field check shows
        // that the row FactsOf returns for each index is that field's own.
        for (int i = 0; i < kFieldCount; ++i) {
            const auto field = static_cast<Field>(i);
            const FieldFacts& facts = FactsOf(field);
            QCOMPARE(facts.field, field);
            keys << FieldKey(field);
            labels << FieldLabel(field);
            registers << facts.reg;
            // What can be written has a qx57ctl name and a profile key.
            QCOMPARE(facts.setName != nullptr, facts.writable);
            QCOMPARE(facts.profile != nullptr, facts.writable);
            if (facts.writable) {
                names << QString::fromLatin1(facts.setName);
                profiles << QString::fromLatin1(facts.profile);
            }
        }
        // Sets drop duplicates, so each size equal to kFieldCount proves that keys, labels and
        // registers are all distinct.
        QCOMPARE(keys.size(), kFieldCount);
        QCOMPARE(labels.size(), kFieldCount);
        QCOMPARE(registers.size(), kFieldCount);
        // The distinct names and profile keys of writable fields number exactly as many as
        // SettingNames and ProfileKeys list.
        QCOMPARE(names.size(), SettingNames().size());
        QCOMPARE(profiles.size(), ProfileKeys().size());
    }

    // A profile writes the rate last: the module answers at it from then on.
    void baudIsWrittenLast() {
        QCOMPARE(SettingNames().last(), QStringLiteral("baud"));
        QCOMPARE(ProfileKeys().last(), QStringLiteral("baud"));
        QCOMPARE(SettingNames().size(), ProfileKeys().size());
    }

    void valuesAsShown_data() {
        // Field travels as int, so the column needs no metatype for it.
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("open");
        const auto row = [](const char* tag, Field field, int value, const char* text,
                            bool open = false) {
            QTest::newRow(tag) << int(field) << value << QString::fromUtf8(text) << open;
        };
        row("temperature", Field::Ch1Temperature, 258, "25.8");
        // -2048 on a temperature means an open sensor, shown as text and flagged; the same value
        // on an offset is just -204.8.
        row("open sensor", Field::Ch2Temperature, -2048, "错误", true);
        row("module open", Field::ModuleTemperature, -2048, "错误", true);
        row("offset shows -2048 as a number", Field::Ch1Offset, -2048, "-204.8");
        row("negative tenths", Field::Ch2Offset, -5, "-0.5");
        row("station", Field::StationAddress, 65535, "65535");
        row("baud code", Field::ModuleBaud, 6, "19200");
        // Code 8 reads as 43000 even though OpenComm refuses that rate.
        row("43000 as read", Field::ModuleBaud, 8, "43000");
        // A code that no list holds shows as text, not as a number.
        row("baud code no list holds", Field::ModuleBaud, 12, "未知");
        row("type", Field::Ch1Type, 7, "N");
        row("type code no list holds", Field::Ch2Type, 258, "未知");
    }
    void valuesAsShown() {
        QFETCH(int, field);
        QFETCH(int, value);
        QFETCH(QString, text);
        QFETCH(bool, open);
        const FieldUpdate update{static_cast<Field>(field), value};
        QCOMPARE(FieldText(update), text);
        QCOMPARE(OpenSensor(update), open);
    }

    void listPositions() {
        // The baud list ends at position 11 and the type list at 7; a field without a list has no
        // position.
        QCOMPARE(ListPosition({Field::ModuleBaud, 11}), std::optional<int>(11));
        QCOMPARE(ListPosition({Field::ModuleBaud, 12}), std::nullopt);
        QCOMPARE(ListPosition({Field::Ch1Type, 7}), std::optional<int>(7));
        QCOMPARE(ListPosition({Field::Ch1Type, 8}), std::nullopt);
        QCOMPARE(ListPosition({Field::Ch1Temperature, 3}), std::nullopt); // no list
    }
};

QTEST_GUILESS_MAIN(TestModuleFields)
#include "tst_ModuleFields.moc"
