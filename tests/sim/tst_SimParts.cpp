// The simulator's parts that a line test cannot pin down: frame cutting
// against the clock, the fault and option words, and drift.

#include "ModuleModel.h"
#include "RegisterMap.h"
#include "RtuFrameParser.h"
#include "SimOptions.h"
#include "TestBytes.h"

#include <QtTest>

namespace {

using Kind = RtuFrameParser::Kind;

ByteArray Join(const ByteArray& a, const ByteArray& b) {
    ByteArray out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

QString Kinds(const std::vector<RtuFrameParser::Heard>& heard) {
    QStringList out;
    for (const auto& h : heard)
        out << (h.kind == Kind::Frame    ? "frame"
                : h.kind == Kind::BadCrc ? "badcrc"
                                         : "fragment") +
                   QString::number(h.bytes.size());
    return out.join(' ');
}

} // namespace

class SimPartsTest : public QObject {
    Q_OBJECT

private slots:
    // At 9600 baud the silence is 3.5 x 11 bits = 4010 us.
    void parserCutsFrames_data() {
        QTest::addColumn<ByteArray>("first");
        QTest::addColumn<qint64>("gapUs"); // before `second`
        QTest::addColumn<ByteArray>("second");
        QTest::addColumn<QString>("heard"); // after a final silence
        const ByteArray read = ToBytes(Framed("00 03 00 28 00 01"));
        const ByteArray write10 = ToBytes(Framed("00 10 01 F4 00 02 04 00 0F FF F1"));
        ByteArray bad = read;
        bad.back() ^= 1;
        QTest::newRow("two frames back to back")
            << Join(read, write10) << qint64(0) << ByteArray{} << "frame8 frame13";
        QTest::newRow("frame split by a short pause")
            << ByteArray(read.begin(), read.begin() + 3) << qint64(3000)
            << ByteArray(read.begin() + 3, read.end()) << "frame8";
        QTest::newRow("frame broken by silence") << ByteArray(read.begin(), read.begin() + 3)
                                                 << qint64(4100) << read << "fragment3 frame8";
        QTest::newRow("bad CRC: deaf until silence")
            << Join(bad, read) << qint64(5000) << read << "badcrc8 fragment8 frame8";
        QTest::newRow("unknown function ends at silence")
            << ToBytes(Framed("00 2B 0E 01 00")) << qint64(0) << ByteArray{} << "frame7";
        QTest::newRow("10 waits for its byte count")
            << ByteArray(write10.begin(), write10.end() - 1) << qint64(1000)
            << ByteArray(write10.end() - 1, write10.end()) << "frame13";
    }
    void parserCutsFrames() {
        QFETCH(ByteArray, first);
        QFETCH(qint64, gapUs);
        QFETCH(ByteArray, second);
        QFETCH(QString, heard);
        RtuFrameParser parser(9600);
        std::vector<RtuFrameParser::Heard> all = parser.Feed(first, 1'000'000);
        for (auto& h : parser.Feed(second, 1'000'000 + gapUs))
            all.push_back(std::move(h));
        for (auto& h : parser.Idle(parser.IdleDeadlineUs().value_or(0)))
            all.push_back(std::move(h));
        QCOMPARE(Kinds(all), heard);
        QVERIFY(!parser.IdleDeadlineUs());
    }

    void silenceFollowsTheRate_data() {
        QTest::addColumn<int>("rate");
        QTest::addColumn<qint64>("silenceUs");
        QTest::newRow("300") << 300 << qint64(128333);
        QTest::newRow("9600") << 9600 << qint64(4010);
        QTest::newRow("19200") << 19200 << qint64(2005);
        QTest::newRow("above 19200: fixed 1750 us") << 38400 << qint64(1750);
    }
    void silenceFollowsTheRate() {
        QFETCH(int, rate);
        QFETCH(qint64, silenceUs);
        RtuFrameParser parser(rate);
        QCOMPARE(parser.SilenceUs(), silenceUs);
    }

    void faultWords_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("described");
        QTest::addColumn<QStringList>("errors");
        QTest::newRow("empty") << ""
                               << "无" << QStringList{};
        QTest::newRow("lines, comments, units") << "silent # pulled\nsplit=40ms  delay=250\n"
                                                << "silent split=40 delay=250" << QStringList{};
        QTest::newRow("both sensors") << "open-sensor=1,2"
                                      << "open-sensor=1,2" << QStringList{};
        QTest::newRow("none clears what came before") << "echo flood none garbage"
                                                      << "garbage" << QStringList{};
        QTest::newRow("echoing adapter, flood at a pace")
            << "flood=100000 adapter-echo"
            << "adapter-echo flood=100000" << QStringList{};
        QTest::newRow("flood pace out of range")
            << "flood=0 flood=1000001 flood=fast"
            << "无" << QStringList{"flood=0", "flood=1000001", "flood=fast"};
        QTest::newRow("unknown and malformed words")
            << "silent slient delay=-5 open-sensor=3"
            << "silent" << QStringList{"slient", "delay=-5", "open-sensor=3"};
    }
    void faultWords() {
        QFETCH(QString, text);
        QFETCH(QString, described);
        QFETCH(QStringList, errors);
        const FaultParse parsed = ParseFaults(text);
        QCOMPARE(DescribeFaults(parsed.faults), described);
        QCOMPARE(parsed.errors, errors);
    }

    void options_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("minimal") << QStringList{"--link", "/tmp/x"} << true;
        QTest::newRow("43000 is a module rate")
            << QStringList{"--link", "x", "--baud", "43000"} << true;
        QTest::newRow("14400 is not") << QStringList{"--link", "x", "--baud", "14400"} << false;
        QTest::newRow("type by letter and code")
            << QStringList{"--link", "x", "--type1", "b", "--type2", "7"} << true;
        QTest::newRow("type 8") << QStringList{"--link", "x", "--type1", "8"} << false;
        QTest::newRow("station 0") << QStringList{"--link", "x", "--station", "0"} << false;
        QTest::newRow("value missing") << QStringList{"--link", "x", "--ch1"} << false;
        QTest::newRow("no link") << QStringList{"--ch1", "20"} << false;
        QTest::newRow("unknown fault word")
            << QStringList{"--link", "x", "--fault", "slient"} << false;
    }
    void options() {
        QFETCH(QStringList, args);
        QFETCH(bool, accepted);
        QCOMPARE(ParseOptions(args).error.isEmpty(), accepted);
    }

    void optionsSetTheStartState() {
        const OptionsResult r =
            ParseOptions({"--link",        "x",     "--baud",        "56000",
                          "--station",     "9",     "--ch1",         "-12.34",
                          "--ch2",         "1000",  "--module-temp", "19.95",
                          "--offset2",     "-1.25", "--type1",       "s",
                          "--open-sensor", "2",     "--fault",       "delay=20 bad-crc",
                          "--no-drift"});
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        const ModuleState& s = r.config.state;
        QCOMPARE(s.baudCode, 9);
        QCOMPARE(int(s.station), 9);
        QCOMPARE(s.sensorTenths[0], -123);
        QCOMPARE(s.sensorTenths[1], 10000);
        QCOMPARE(s.moduleTenths, 200);
        QCOMPARE(int(s.offsetTenths[1]), -13); // away from zero at the half
        QCOMPARE(int(s.type[0]), 3);
        QCOMPARE(DescribeFaults(r.config.faults), "bad-crc delay=20 open-sensor=2");
        QVERIFY(!r.config.drift);
    }

    // Readings wander by a tenth at every read and stay within 0.2 degrees;
    // with drift off they stand still.
    void driftStaysSlight() {
        ModuleState start;
        start.sensorTenths = {250, -100};
        start.offsetTenths = {10, 0};
        start.moduleTenths = 300;
        for (const bool drift : {true, false}) {
            ModuleModel model(start, drift);
            const std::pair<std::uint16_t, int> registers[] = {
                {RegisterMap::kChannel1Temperature, 260},
                {RegisterMap::kChannel2Temperature, -100},
                {RegisterMap::kModuleTemperature, 300}};
            for (const auto& [reg, base] : registers) {
                int last = base;
                for (int i = 0; i < 50; ++i) {
                    const int value = static_cast<std::int16_t>(*model.ReadRegister(reg));
                    QVERIFY(std::abs(value - base) <= 2);
                    QCOMPARE(value != last, drift);
                    last = value;
                }
            }
        }
    }
};

QTEST_GUILESS_MAIN(SimPartsTest)
#include "tst_SimParts.moc"
