// The virtual module's thermocouple arithmetic over its line, as the tool
// will use it: a J sensor on a channel set to K is found by "类型核对" from
// what the module sends, the wiring checks' rules come to their verdicts
// on readings that the control file's words move, and an offset
// calibration takes out an input error.

#include "OffsetCalibration.h"
#include "PolarityCheck.h"
#include "ShortCheck.h"
#include "SimProcess.h"
#include "TestBytes.h"
#include "TestLine.h"
#include "TypeFinder.h"

#include <QElapsedTimer>
#include <QtTest>
#include <memory>

using Thermo::Type;

namespace {

// A J thermocouple at 100 ℃ on channel 1, which is set to K; the module at 25 ℃.
const QStringList kJReadAsK{"--no-drift", "--ch1", "100", "--module-temp", "25", "--wired1", "J"};

constexpr int kCheckTimeoutMs = 20000;
constexpr int kReadEveryMs = 250;

} // namespace

class SimThermoTest : public QObject {
    Q_OBJECT

private:
    bool Connect(const QStringList& args) {
        sim_ = StartSimOnLine(args, line_);
        return sim_ != nullptr;
    }

    // One register read over the line, as a temperature in ℃ (nullopt: the
    // module's open-sensor value, or no answer).
    std::optional<double> ReadTemperature(const QString& request) {
        const ByteArray reply = line_.Ask(request, 7);
        if (reply.size() != 7)
            return std::nullopt;
        return Thermo::CelsiusOfWire(static_cast<std::int16_t>(reply[3] << 8 | reply[4]));
    }
    std::optional<double> Channel1() { return ReadTemperature("00 03 00 28 00 01"); }
    // One register as the module sent it, signed.
    std::optional<std::int16_t> Word(const QString& request) {
        const ByteArray reply = line_.Ask(request, 7);
        if (reply.size() != 7)
            return std::nullopt;
        return static_cast<std::int16_t>(reply[3] << 8 | reply[4]);
    }
    // Feeds channel 1's readings while the calibration waits for them to
    // settle, stamped a second apart as continuous reading takes them.
    void Settle(OffsetCalibration& calibration, qint64& ms) {
        const auto stage = calibration.CurrentStage();
        for (int i = 0; i < 1000 && calibration.CurrentStage() == stage; ++i) {
            const auto reading = Word("00 03 00 28 00 01");
            QVERIFY(reading);
            calibration.Feed(ms += 1000, *reading);
        }
    }
    double Module() { return ReadTemperature("00 03 00 05 00 01").value_or(NAN); }

    // Reads channel 1 and the module until the check ends.
    bool RunCheck(Thermo::WiringCheck& check) {
        QElapsedTimer clock;
        clock.start();
        while (!check.Ended() && clock.elapsed() < kCheckTimeoutMs) {
            const double module = Module();
            check.Feed({clock.elapsed(), Channel1(), module});
            QTest::qWait(kReadEveryMs);
        }
        return check.Ended();
    }

    std::unique_ptr<SimProcess> sim_;
    TestLine line_;

private slots:
    void cleanup() {
        line_.Close();
        sim_.reset();
    }

    void findsTheWiredType() {
        QVERIFY(Connect(kJReadAsK));
        const auto reading = Channel1();
        QVERIFY(reading);
        QCOMPARE(*reading, 121.8);
        QCOMPARE(Module(), 25.0);

        const auto plain = Thermo::CheckTypes(Type::K, *reading, Module());
        QVERIFY(plain);
        QVERIFY(!plain->suggested);
        QCOMPARE(Thermo::SuggestionText(*plain), "");
        const auto asJ =
            std::find_if(plain->rows.begin(), plain->rows.end(),
                         [](const Thermo::AsIfReading& r) { return r.type == Type::J; });
        QVERIFY(std::abs(*asJ->celsius - 100) < 0.1);

        const auto referenced = Thermo::CheckTypes(Type::K, *reading, Module(), 100.0);
        QVERIFY(referenced);
        QCOMPARE(referenced->suggested, Type::J);
        QCOMPARE(referenced->rows.front().type, Type::J);
        QCOMPARE(Thermo::SuggestionText(*referenced), "读数与J型相符 (设定为K型)");

        // Set to what is wired, the module reads the truth and the check agrees.
        QCOMPARE(line_.Ask("00 06 02 58 00 01", 8).size(), 8u);
        QCOMPARE(*Channel1(), 100.0);
        const auto mended = Thermo::CheckTypes(Type::J, *Channel1(), Module(), 100.0);
        QCOMPARE(Thermo::SuggestionText(*mended), "读数与设定的J型相符");
    }

    // An input error reads on top of the sensor, on its own channel only,
    // until an offset of the opposite sign takes it out; the offset register
    // still says what was written.
    void anInputErrorIsWhatTheOffsetCorrects() {
        QVERIFY(
            Connect({"--no-drift", "--ch1", "100", "--ch1-error", "1.7", "--ch2-error", "-0.4"}));
        QCOMPARE(*Channel1(), 101.7);
        QCOMPARE(*ReadTemperature("00 03 00 29 00 01"), 26.4);
        QCOMPARE(line_.Ask("00 06 01 F4 FF EF", 8), FramedBytes("00 06 01 F4 FF EF")); // -1.7
        QCOMPARE(*Channel1(), 100.0);
        QCOMPARE(line_.Ask("00 03 01 F4 00 01", 7), FramedBytes("00 03 02 FF EF"));
        QCOMPARE(*ReadTemperature("00 03 00 29 00 01"), 26.4);
    }

    // The calibration fed the module's own readings (their times made up:
    // with drift off it stands still) finds its input error to the tenth,
    // on top of the offset it had, and the write leaves the channel at the
    // reference. With the module's drift on, its reading never holds within
    // ±0.1 ℃ for 60 s, and nothing is written.
    void anOffsetCalibrationFindsTheInputError_data() {
        QTest::addColumn<bool>("drift");
        QTest::newRow("steady") << false;
        QTest::newRow("drifting") << true;
    }
    void anOffsetCalibrationFindsTheInputError() {
        QFETCH(bool, drift);
        QStringList args{"--ch1", "100", "--ch1-error", "1.7", "--offset1", "0.3"};
        if (!drift)
            args << "--no-drift";
        QVERIFY(Connect(args));
        const QString readOffset = QStringLiteral("00 03 01 F4 00 01");
        CalibrationSetup setup;
        setup.type = Type::K;
        setup.referenceTenths = 1000;
        setup.offsetTenths = *Word(readOffset);
        OffsetCalibration calibration(setup);
        qint64 ms = 1'800'000'000'000;
        Settle(calibration, ms);
        if (drift) {
            QCOMPARE(calibration.Result(), OffsetCalibration::Ending::NeverSettled);
            QCOMPARE(*Word(readOffset), 3);
            return;
        }
        QCOMPARE(calibration.SettledBefore(), 1020);
        // 100 + 1.7 + 0.3 read as 102: the offset found is the error's opposite.
        QCOMPARE(calibration.NewOffset(), -17);
        const QString write = calibration.Write()->request.CommandText();
        QCOMPARE(line_.Ask(write, 8), FramedBytes(write));
        calibration.Written(*Word(readOffset));
        Settle(calibration, ms);
        QCOMPARE(calibration.Result(), OffsetCalibration::Ending::Within);
        QCOMPARE(calibration.SettledAfter(), 1000);
        QCOMPARE(calibration.Residual(), 0);
    }

    // The J sensor on K reads 121.8 with the module at 25.0.
    void wiringChecks_data() {
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("check");
        QTest::addColumn<bool>("passed");
        QTest::addColumn<QString>("text"); // or how it starts
        QTest::newRow("channel 1 shorted: settles to the module temperature")
            << "short=1"
            << "short" << true << "通过: 读数与模块温度相差 ";
        QTest::newRow("the short on the other channel")
            << "short=2"
            << "short" << false << "未通过: 读数与模块温度相差 +96.8℃ (允许 ±3.5℃)";
        QTest::newRow("tip warmed: rises") << "warm=1"
                                           << "polarity" << true << "通过: 读数上升 ";
        QTest::newRow("legs swapped, tip warmed: falls")
            << "warm=1 reversed=1"
            << "polarity" << false << "极性接反: 读数下降 ";
    }
    void wiringChecks() {
        QFETCH(QString, words);
        QFETCH(QString, check);
        QFETCH(bool, passed);
        QFETCH(QString, text);
        QVERIFY(Connect(kJReadAsK));
        QVERIFY2(sim_->SetFaults(words), qPrintable(sim_->ErrorString()));
        std::unique_ptr<Thermo::WiringCheck> run;
        if (check == "short")
            run = std::make_unique<Thermo::ShortCheck>(Type::K);
        else
            run = std::make_unique<Thermo::PolarityCheck>();
        QVERIFY(RunCheck(*run));
        QCOMPARE(run->Passed(), passed);
        QVERIFY2(run->ResultText().startsWith(text), qPrintable(run->ResultText()));
    }
};

QTEST_GUILESS_MAIN(SimThermoTest)
#include "tst_SimThermo.moc"
