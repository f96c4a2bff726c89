// The types' ranges and tolerances after IEC 60584-1, the range check at
// the borders of each type's ranges, and the texts that say so.

#include "ChannelReading.h"
#include "Its90.h"
#include "TypeFacts.h"

#include <QtTest>

using Thermo::RangeVerdict;
using Thermo::Type;

// Registered with QMetaType so these enums can be used as QTest data columns and read with QFETCH.
Q_DECLARE_METATYPE(Thermo::Type)
Q_DECLARE_METATYPE(Thermo::RangeVerdict)

namespace {

// Each type's reference range and working (class 2) range, in ℃.
struct Borders {
    // letter is used only to build row names.
    Type type;
    const char* letter;
    // In every row of kBorders, referenceLow ≤ workingLow < workingHigh ≤ referenceHigh.
    double referenceLow;
    double workingLow;
    double workingHigh;
    double referenceHigh;
};

// clang-format off
const Borders kBorders[] = {
    {Type::K, "K", -270, -40, 1200, 1372},
    {Type::J, "J", -210, -40, 750, 1200},
    {Type::R, "R", -50, 0, 1600, 1768.1},
    {Type::S, "S", -50, 0, 1600, 1768.1},
    {Type::T, "T", -270, -40, 350, 400},
    {Type::E, "E", -270, -40, 900, 1000},
    {Type::B, "B", 0, 600, 1700, 1820},
    {Type::N, "N", -270, -40, 1200, 1300},
};
// clang-format on

} // namespace

// A data-driven QtTest: each _data slot fills a table, and the slot of the same name runs once per
// row.
class TypeFactsTest : public QObject {
    Q_OBJECT

private slots:
    // Readings come in tenths: a tenth beyond each border, and the border.
    void rangeCheckAtTheBorders_data() {
        QTest::addColumn<Type>("type");
        QTest::addColumn<double>("celsius");
        QTest::addColumn<RangeVerdict>("verdict");
        // This gives row names such as "K below reference -270.1".
        const auto add = [](const Borders& b, const char* where, double t, RangeVerdict v) {
            QTest::addRow("%s %s %.1f", b.letter, where, t) << b.type << t << v;
        };
        // 8 types times 8 borders gives 64 rows.
        for (const Borders& b : kBorders) {
            add(b, "below reference", b.referenceLow - 0.1, RangeVerdict::Impossible);
            // The reference border itself is still a possible reading, just outside the working
            // range.
            add(b, "reference low", b.referenceLow, RangeVerdict::OutsideWorking);
            add(b, "below working", b.workingLow - 0.1, RangeVerdict::OutsideWorking);
            add(b, "working low", b.workingLow, RangeVerdict::Ok);
            add(b, "working high", b.workingHigh, RangeVerdict::Ok);
            add(b, "above working", b.workingHigh + 0.1, RangeVerdict::OutsideWorking);
            add(b, "reference high", b.referenceHigh, RangeVerdict::OutsideWorking);
            add(b, "above reference", b.referenceHigh + 0.1, RangeVerdict::Impossible);
        }
    }
    void rangeCheckAtTheBorders() {
        QFETCH(Type, type);
        QFETCH(double, celsius);
        QFETCH(RangeVerdict, verdict);
        // As a reading in tenths would arrive.
        const double reading = std::round(celsius * 10) / 10.0;
        QCOMPARE(Thermo::CheckRange(type, reading), verdict);
    }

    void rangeTexts_data() {
        QTest::addColumn<Type>("type");
        QTest::addColumn<double>("celsius");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        // An in-range reading gives empty text and the key "ok".
        QTest::newRow("ok") << Type::K << 25.3 << ""
                            << "ok";
        // 25.3 lies inside B's reference range (0 to 1820) but below its working low of 600, so it
        // is outside_working, not impossible.
        QTest::newRow("B at room temperature") << Type::B << 25.3 << "超出B型工作范围 (600~1700℃)"
                                               << "outside_working";
        QTest::newRow("T beyond its function")
            << Type::T << 420.0 << "不可能的读数: 超出T型分度范围 (-270~400℃)"
            << "impossible";
        QTest::newRow("S below its working range")
            << Type::S << -10.0 << "超出S型工作范围 (0~1600℃)"
            << "outside_working";
        // 1800 is above 1768.1, and the text shows the border with its tenth.
        QTest::newRow("R, a range end in tenths")
            << Type::R << 1800.0 << "不可能的读数: 超出R型分度范围 (-50~1768.1℃)"
            << "impossible";
    }
    void rangeTexts() {
        QFETCH(Type, type);
        QFETCH(double, celsius);
        QFETCH(QString, text);
        QFETCH(QString, key);
        // The verdict comes from CheckRange, so this row tests both the range check and the texts.
        const RangeVerdict verdict = Thermo::CheckRange(type, celsius);
        QCOMPARE(Thermo::RangeText(type, verdict), text);
        QCOMPARE(Thermo::RangeKey(verdict), key);
    }

    // Values of the IEC 60584-1 bands: the fixed band, the share of |t|
    // where it is larger, and R and S class 1 growing above 1100 ℃.
    void tolerances_data() {
        QTest::addColumn<Type>("type");
        QTest::addColumn<int>("tolerance_class");
        QTest::addColumn<double>("celsius");
        QTest::addColumn<double>("band");
        // At 25 ℃ the share is 0.0075 × 25 = 0.1875, which is below 2.5, so the fixed band
        // applies.
        QTest::newRow("K class 2, fixed band") << Type::K << 2 << 25.0 << 2.5;
        // 0.0075 × 1000 = 7.5, which is above 2.5.
        QTest::newRow("K class 2, share") << Type::K << 2 << 1000.0 << 7.5;
        // The share uses |t|: 0.0075 × 40 = 0.3, which is below 2.5.
        QTest::newRow("K class 2, below zero") << Type::K << 2 << -40.0 << 2.5;
        QTest::newRow("N class 1, share") << Type::N << 1 << 800.0 << 3.2;
        QTest::newRow("T class 2, fixed") << Type::T << 2 << 100.0 << 1.0;
        // 0.0075 × 300 = 2.25, which is above T's fixed 1.0.
        QTest::newRow("T class 2, share") << Type::T << 2 << 300.0 << 2.25;
        QTest::newRow("T class 1") << Type::T << 1 << 100.0 << 0.5;
        QTest::newRow("R class 1 to 1100") << Type::R << 1 << 1000.0 << 1.0;
        QTest::newRow("R class 1 above 1100") << Type::R << 1 << 1500.0 << 2.2;
        QTest::newRow("S class 2, share") << Type::S << 2 << 1000.0 << 2.5;
        QTest::newRow("S class 2, fixed") << Type::S << 2 << 400.0 << 1.5;
        QTest::newRow("B class 2") << Type::B << 2 << 1000.0 << 2.5;
        // B has no fixed part: 0.0025 × 25 = 0.0625. Tolerance::At gives a band even outside B's
        // working range.
        QTest::newRow("B class 2 at room temperature") << Type::B << 2 << 25.0 << 0.0625;
    }
    void tolerances() {
        QFETCH(Type, type);
        QFETCH(int, tolerance_class);
        QFETCH(double, celsius);
        QFETCH(double, band);
        const Thermo::TypeFacts& facts = Thermo::FactsOf(type);
        // Class 1 rows require the type to have class 1 facts, because class1 is dereferenced
        // next.
        QVERIFY(tolerance_class == 2 || facts.class1);
        const Thermo::Tolerance& t =
            tolerance_class == 1 ? facts.class1->tolerance : facts.class2.tolerance;
        QVERIFY(std::abs(t.At(celsius) - band) < 1e-9);
    }

    // The class 2 band a calibrated channel is judged by, against IEC
    // 60584-1's table: within each type's class 2 range, borders included,
    // and none a tenth beyond it (no band stated there).
    void class2WithinItsRange_data() {
        QTest::addColumn<Type>("type");
        QTest::addColumn<double>("celsius");
        QTest::addColumn<double>("band"); // NaN: none
        // NaN marks "no band"; since NaN never compares equal, rows are told apart with isnan.
        const double none = std::nan("");
        // clang-format off
        const struct { Type type; const char* letter; double celsius; double band; } rows[] = {
            {Type::K, "K", -40, 2.5},   {Type::K, "K", 333.3, 2.5},  {Type::K, "K", 1000, 7.5},
            {Type::K, "K", 1200, 9.0},  {Type::K, "K", -40.1, none}, {Type::K, "K", 1200.1, none},
            {Type::J, "J", -40, 2.5},   {Type::J, "J", 750, 5.625},  {Type::J, "J", 750.1, none},
            {Type::N, "N", 0, 2.5},     {Type::N, "N", 1200, 9.0},   {Type::N, "N", 1200.1, none},
            {Type::E, "E", 500, 3.75},  {Type::E, "E", 900, 6.75},   {Type::E, "E", 900.1, none},
            {Type::T, "T", -40, 1.0},   {Type::T, "T", 133.3, 1.0},  {Type::T, "T", 350, 2.625},
            {Type::T, "T", -40.1, none},{Type::T, "T", 350.1, none},
            {Type::R, "R", 0, 1.5},     {Type::R, "R", 600, 1.5},    {Type::R, "R", 1600, 4.0},
            {Type::R, "R", -0.1, none}, {Type::S, "S", 1000, 2.5},   {Type::S, "S", 1600.1, none},
            {Type::B, "B", 600, 1.5},   {Type::B, "B", 1700, 4.25},  {Type::B, "B", 599.9, none},
            {Type::B, "B", 25, none},
        };
        // clang-format on
        for (const auto& row : rows)
            QTest::addRow("%s %.1f", row.letter, row.celsius)
                << row.type << row.celsius << row.band;
    }
    // Unlike Tolerance::At, Class2ToleranceWithin gives nothing outside the class 2 range: B at 25
    // ℃ has no value here, yet gives 0.0625 in tolerances. Near a switch-over, K at 333.3 gives
    // 0.0075 × 333.3 = 2.49975, so the fixed 2.5 still wins; T at 133.3 gives 0.99975 against 1.0.
    void class2WithinItsRange() {
        QFETCH(Type, type);
        QFETCH(double, celsius);
        QFETCH(double, band);
        const std::optional<double> within = Thermo::Class2ToleranceWithin(type, celsius);
        if (std::isnan(band)) {
            QCOMPARE(within, std::nullopt);
            return;
        }
        QVERIFY(within);
        // The failure message shows the value actually returned.
        QVERIFY2(std::abs(*within - band) < 1e-9, qPrintable(QString::number(*within)));
    }

    // A type list entry's tooltip: the metals, the working range and the
    // class 2 band; B has no fixed part.
    void tooltips_data() {
        QTest::addColumn<Type>("type");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("K")
            << Type::K
            << "K型: 镍铬-镍硅\n工作范围 -40~1200℃\n2级允差 ±2.5℃ 或 ±0.0075|t| (取大者)";
        QTest::newRow("T")
            << Type::T << "T型: 铜-铜镍\n工作范围 -40~350℃\n2级允差 ±1.0℃ 或 ±0.0075|t| (取大者)";
        QTest::newRow("B") << Type::B
                           << "B型: 铂铑30-铂铑6\n工作范围 600~1700℃\n2级允差 ±0.0025|t|";
    }
    void tooltips() {
        QFETCH(Type, type);
        QFETCH(QString, tooltip);
        // The texts are compared exactly, line breaks included.
        QCOMPARE(Thermo::TypeTooltip(type), tooltip);
    }

    // A channel's reading as the module sends it, checked against the type
    // code the channel is set to.
    void channelReadings() {
        // CheckReading takes the module's integer reading in tenths plus a type code. For B, 253
        // is 25.3 ℃, below 600, so OutsideWorking; 6000 is 600.0, the working low, so Ok; and -10
        // is -1.0, below B's reference low of 0, so Impossible.
        const int b = Thermo::CodeOf(Type::B);
        QCOMPARE(Thermo::CheckReading(253, b), RangeVerdict::OutsideWorking);
        QCOMPARE(Thermo::CheckReading(6000, b), RangeVerdict::Ok);
        QCOMPARE(Thermo::CheckReading(-10, b), RangeVerdict::Impossible);
        // 4001 is 400.1 ℃, a tenth above T's reference high.
        QCOMPARE(Thermo::CheckReading(4001, Thermo::CodeOf(Type::T)), RangeVerdict::Impossible);
        // An open sensor and an unknown type code both give no verdict at all, rather than
        // Impossible.
        QCOMPARE(Thermo::CheckReading(-2048, b), std::nullopt); // open sensor
        QCOMPARE(Thermo::CheckReading(253, 8), std::nullopt);   // no such type
        // ChannelOf maps either of a channel's fields, its type or its temperature, to the same
        // channel entry; the module's own temperature belongs to no channel.
        QCOMPARE(Thermo::ChannelOf(Field::Ch2Type)->temperature, Field::Ch2Temperature);
        QCOMPARE(Thermo::ChannelOf(Field::Ch1Temperature)->channel, 1);
        QCOMPARE(Thermo::ChannelOf(Field::ModuleTemperature), nullptr);
    }
};

// Runs with a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(TypeFactsTest)
#include "tst_TypeFacts.moc"
