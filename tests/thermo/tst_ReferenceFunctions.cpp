// The ITS-90 reference functions against values of the NIST tables, and the
// temperature found from a voltage against the voltage of that temperature.

#include "Its90.h"

#include <QtTest>
#include <cmath>

using Thermo::Type;

Q_DECLARE_METATYPE(Thermo::Type)

class ReferenceFunctionsTest : public QObject {
    Q_OBJECT

private slots:
    // Check points from the NIST ITS-90 tables (reference junction 0 ℃),
    // in mV to three decimals.
    void tableValues_data() {
        QTest::addColumn<Type>("type");
        QTest::addColumn<double>("celsius");
        QTest::addColumn<double>("millivolts");
        QTest::newRow("K 100 (the exponential term counts)") << Type::K << 100.0 << 4.096;
        QTest::newRow("K 500") << Type::K << 500.0 << 20.644;
        QTest::newRow("K 1000") << Type::K << 1000.0 << 41.276;
        QTest::newRow("J 100") << Type::J << 100.0 << 5.269;
        QTest::newRow("J 500") << Type::J << 500.0 << 27.393;
        QTest::newRow("T 100") << Type::T << 100.0 << 4.279;
        QTest::newRow("E 100") << Type::E << 100.0 << 6.319;
        QTest::newRow("N 100") << Type::N << 100.0 << 2.774;
        QTest::newRow("R 1000") << Type::R << 1000.0 << 10.506;
        QTest::newRow("S 1000") << Type::S << 1000.0 << 9.587;
        QTest::newRow("B 1000") << Type::B << 1000.0 << 4.834;
    }
    void tableValues() {
        QFETCH(Type, type);
        QFETCH(double, celsius);
        QFETCH(double, millivolts);
        const auto e = Thermo::Emf(type, celsius);
        QVERIFY(e);
        QVERIFY2(std::abs(*e - millivolts) <= 0.001, qPrintable(QString::number(*e, 'f', 4)));
    }

    // Over the whole range in steps of 0.1 ℃, both ends included: the
    // temperature of E(t) is t. Type B from the bottom of its dip, where one
    // voltage stands for one temperature.
    void roundTrip_data() {
        QTest::addColumn<Type>("type");
        QTest::addColumn<double>("low");  // reference range
        QTest::addColumn<double>("high"); //
        QTest::addColumn<double>("inverseLow");
        QTest::newRow("K") << Type::K << -270.0 << 1372.0 << -270.0;
        QTest::newRow("J") << Type::J << -210.0 << 1200.0 << -210.0;
        QTest::newRow("R") << Type::R << -50.0 << 1768.1 << -50.0;
        QTest::newRow("S") << Type::S << -50.0 << 1768.1 << -50.0;
        QTest::newRow("T") << Type::T << -270.0 << 400.0 << -270.0;
        QTest::newRow("E") << Type::E << -270.0 << 1000.0 << -270.0;
        QTest::newRow("B") << Type::B << 0.0 << 1820.0 << 21.02;
        QTest::newRow("N") << Type::N << -270.0 << 1300.0 << -270.0;
    }
    void roundTrip() {
        QFETCH(Type, type);
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(double, inverseLow);
        QCOMPARE(Thermo::ReferenceRange(type).low, low);
        QCOMPARE(Thermo::ReferenceRange(type).high, high);
        QVERIFY(std::abs(Thermo::InverseRange(type).low - inverseLow) < 0.01);
        QCOMPARE(Thermo::InverseRange(type).high, high);

        const double from = Thermo::InverseRange(type).low;
        double worst = 0;
        double worstAt = from;
        for (int step = 0;; ++step) {
            const double t = std::min(from + step * 0.1, high);
            const auto back = Thermo::Temperature(type, *Thermo::Emf(type, t));
            QVERIFY2(back, qPrintable(QString::number(t)));
            if (std::abs(*back - t) > worst) {
                worst = std::abs(*back - t);
                worstAt = t;
            }
            if (t == high)
                break;
        }
        QVERIFY2(worst <= 0.01,
                 qPrintable(QStringLiteral("%1 ℃ off at %2 ℃").arg(worst).arg(worstAt)));
    }

    // Past either end of a function there is nothing: no voltage of a
    // temperature it does not cover, no temperature of a voltage it never gives.
    void nothingBeyondTheRange_data() {
        QTest::addColumn<Type>("type");
        QTest::newRow("K") << Type::K;
        QTest::newRow("T") << Type::T;
        QTest::newRow("B") << Type::B;
    }
    void nothingBeyondTheRange() {
        QFETCH(Type, type);
        const Thermo::Span range = Thermo::ReferenceRange(type);
        QVERIFY(!Thermo::Emf(type, range.low - 0.1));
        QVERIFY(!Thermo::Emf(type, range.high + 0.1));
        const Thermo::Span inverse = Thermo::InverseRange(type);
        QVERIFY(!Thermo::Temperature(type, *Thermo::Emf(type, inverse.low) - 0.0001));
        QVERIFY(!Thermo::Temperature(type, *Thermo::Emf(type, inverse.high) + 0.0001));
    }

    // Below 21 ℃ a type B voltage is also that of a warmer temperature above
    // the dip; that is the one given.
    void typeBBelowItsDip() {
        const double e = *Thermo::Emf(Type::B, 10);
        QVERIFY(e < 0);
        const auto t = Thermo::Temperature(Type::B, e);
        QVERIFY(t && *t > 21 && *t < 42);
        QVERIFY(std::abs(*Thermo::Emf(Type::B, *t) - e) < 1e-9);
    }
};

QTEST_GUILESS_MAIN(ReferenceFunctionsTest)
#include "tst_ReferenceFunctions.moc"
