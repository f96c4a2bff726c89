// "类型核对": a J thermocouple at 100 ℃ on a channel set to K, with the
// module at 25 ℃, reads 121.8 (NIST: E_J(100) − E_J(25) + E_K(25) = 5.269 −
// 1.277 + 1.000 = 4.992 mV, which is 121.8 ℃ of type K). From that reading
// the finder must get back to the J sensor.

#include "ColdJunction.h"
#include "Its90.h"
#include "TypeFinder.h"

#include <QtTest>

using Thermo::RangeVerdict;
using Thermo::Type;

namespace {

constexpr double kModule = 25.0;
constexpr double kJAsK = 121.8; // as the module sends it, in tenths

QString Order(const Thermo::TypeCheck& check) {
    QString letters;
    for (const Thermo::AsIfReading& row : check.rows)
        letters += Thermo::LetterOf(row.type);
    return letters;
}

const Thermo::AsIfReading& Row(const Thermo::TypeCheck& check, Type type) {
    return *std::find_if(check.rows.begin(), check.rows.end(),
                         [type](const Thermo::AsIfReading& r) { return r.type == type; });
}

} // namespace

class TypeFinderTest : public QObject {
    Q_OBJECT

private slots:
    // The module's own arithmetic, forward: the reading the fixture stands on.
    void aJSensorReadAsK() {
        const auto volts = Thermo::TerminalVoltage(Type::J, 100, kModule);
        QVERIFY(volts && std::abs(*volts - (5.269 - 1.277)) < 0.002);
        const auto reading = Thermo::CompensatedReading(Type::K, *volts, kModule);
        QVERIFY(reading && std::abs(*reading - kJAsK) < 0.05);
        // Set to the type that is wired, it reads the truth.
        QVERIFY(std::abs(*Thermo::CompensatedReading(Type::J, *volts, kModule) - 100) < 1e-6);
    }

    void withoutReference() {
        const auto check = Thermo::CheckTypes(Type::K, kJAsK, kModule);
        QVERIFY(check);
        QCOMPARE(Order(*check), "KJRSTEBN");
        QVERIFY(std::abs(check->voltage - 3.992) < 0.002);
        QCOMPARE(*Row(*check, Type::K).celsius, kJAsK);
        QVERIFY(std::abs(*Row(*check, Type::J).celsius - 100) < 0.1);
        QVERIFY(!check->suggested);
        QCOMPARE(Thermo::SuggestionText(*check), "");
        for (const Thermo::AsIfReading& row : check->rows)
            QVERIFY(!row.offReference && !row.fits);
    }

    void withReference() {
        const auto check = Thermo::CheckTypes(Type::K, kJAsK, kModule, 100.0);
        QVERIFY(check);
        // J 100.0, E 87.6, T 114.9, K 121.8, N 161.1, R 468.8, S 490.2, B 904.0
        QCOMPARE(Order(*check), "JETKNRSB");
        QCOMPARE(check->suggested, Type::J);
        QCOMPARE(Thermo::SuggestionText(*check), "读数与J型相符 (设定为K型)");
        QVERIFY(Row(*check, Type::J).fits);
        QVERIFY(!Row(*check, Type::K).fits);
        QVERIFY(std::abs(*Row(*check, Type::K).offReference - 21.8) < 1e-9);
    }

    // No suggestion where the set type itself fits, or where nothing does.
    void verdictTexts_data() {
        QTest::addColumn<double>("reading");
        QTest::addColumn<double>("reference");
        QTest::addColumn<QString>("text");
        QTest::newRow("set type within its tolerance") << 101.5 << 100.0 << "读数与设定的K型相符";
        QTest::newRow("nothing near the reference")
            << kJAsK << 500.0 << "没有类型与参考温度相符: 检查参考温度和接线";
    }
    void verdictTexts() {
        QFETCH(double, reading);
        QFETCH(double, reference);
        QFETCH(QString, text);
        const auto check = Thermo::CheckTypes(Type::K, reading, kModule, reference);
        QVERIFY(check);
        QVERIFY(!check->suggested);
        QCOMPARE(Thermo::SuggestionText(*check), text);
    }

    // Where the voltage lies beyond a type's function, that type has no
    // reading: it sorts last and can never be suggested.
    void typesThatCannotReadIt() {
        const auto check = Thermo::CheckTypes(Type::K, 1300, kModule, 1300.0);
        QVERIFY(check);
        for (const Type type : {Type::T, Type::B, Type::R, Type::S}) {
            QVERIFY(!Row(*check, type).celsius);
            QCOMPARE(Row(*check, type).verdict, RangeVerdict::Impossible);
        }
        QCOMPARE(check->rows.front().type, Type::K);
        QVERIFY(check->rows.front().fits);
        QVERIFY(!check->rows.back().celsius);
        QCOMPARE(Row(*check, Type::K).verdict, RangeVerdict::OutsideWorking);
    }

    // Nothing to start from: a reading the set type cannot give, an open sensor.
    void noVoltage() {
        QVERIFY(!Thermo::CheckTypes(Type::T, 500, kModule));
        QVERIFY(!Thermo::CelsiusOfWire(-2048));
        QCOMPARE(*Thermo::CelsiusOfWire(-15), -1.5);
    }
};

QTEST_GUILESS_MAIN(TypeFinderTest)
#include "tst_TypeFinder.moc"
