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

// Returns a copy of `a` with `b` appended, so two frames can reach the parser in one `Feed` call
// with no time between them.
ByteArray Join(const ByteArray& a, const ByteArray& b) {
    ByteArray out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Spells each heard item as its kind plus its byte count, joined by spaces: an 8-byte Frame then a
// 13-byte Frame gives "frame8 frame13". Anything neither Frame nor BadCrc prints as "fragment",
// and a failing row shows the whole sequence at once.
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
        // FramedBytes adds two check bytes, so this 6-byte read request is heard as "frame8" and
        // the 11-byte function 10 write as "frame13".
        const ByteArray read = FramedBytes("00 03 00 28 00 01");
        const ByteArray write10 = FramedBytes("00 10 01 F4 00 02 04 00 0F FF F1");
        // Flipping the low bit of the last byte breaks the check but keeps the length at 8, so the
        // parser reports "badcrc8".
        ByteArray bad = read;
        bad.back() ^= 1;
        // With no gap, the parser must cut the two frames apart by each function's length, not by
        // silence.
        QTest::newRow("two frames back to back")
            << Join(read, write10) << qint64(0) << ByteArray{} << "frame8 frame13";
        // A 3000 us pause is under the 4010 us silence at 9600 baud, so the two pieces join into
        // one 8-byte frame.
        QTest::newRow("frame split by a short pause")
            << ByteArray(read.begin(), read.begin() + 3) << qint64(3000)
            << ByteArray(read.begin() + 3, read.end()) << "frame8";
        // 4100 us exceeds 4010 us, so the first 3 bytes are given up as a fragment before the full
        // read arrives.
        QTest::newRow("frame broken by silence") << ByteArray(read.begin(), read.begin() + 3)
                                                 << qint64(4100) << read << "fragment3 frame8";
        // After a bad check the parser takes nothing as a frame: the read that follows in the same
        // chunk comes back as "fragment8". Only the 5000 us silence resets it, so the later read
        // is a frame again.
        QTest::newRow("bad CRC: deaf until silence")
            << Join(bad, read) << qint64(5000) << read << "badcrc8 fragment8 frame8";
        // Function 2B has no known length here, so its 7 bytes are held until the final silence
        // ends them.
        QTest::newRow("unknown function ends at silence")
            << FramedBytes("00 2B 0E 01 00") << qint64(0) << ByteArray{} << "frame7";
        // Function 10's length comes from its byte count (04): 7 + 4 + 2 = 13 bytes. A 1000 us
        // pause before the last byte, under the silence, still yields one frame.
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
        // Times are in microseconds. The second chunk's stamp is the first's plus `gapUs`, which
        // makes `gapUs` the pause the parser measures.
        std::vector<RtuFrameParser::Heard> all = parser.Feed(first, 1'000'000);
        for (auto& h : parser.Feed(second, 1'000'000 + gapUs))
            all.push_back(std::move(h));
        // Calling Idle at the deadline the parser itself reports flushes whatever it still holds.
        // With nothing pending there is no deadline, and 0 is passed instead.
        for (auto& h : parser.Idle(parser.IdleDeadlineUs().value_or(0)))
            all.push_back(std::move(h));
        QCOMPARE(Kinds(all), heard);
        // Once flushed, nothing may stay pending, so no deadline remains.
        QVERIFY(!parser.IdleDeadlineUs());
    }

    void silenceFollowsTheRate_data() {
        QTest::addColumn<int>("rate");
        QTest::addColumn<qint64>("silenceUs");
        // The silence is 3.5 characters of 11 bits: 38.5 / 300 s = 128333 us, and 38.5 / 9600 s =
        // 4010 us, both cut to whole microseconds.
        QTest::newRow("300") << 300 << qint64(128333);
        QTest::newRow("9600") << 9600 << qint64(4010);
        QTest::newRow("19200") << 19200 << qint64(2005);
        // Above 19200 baud the silence no longer shrinks with the rate.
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
        // An empty fault set is described by the same placeholder text as the rows below that end
        // with nothing set.
        QTest::newRow("empty") << ""
                               << "无" << QStringList{};
        // Text after # is dropped, newlines separate words like spaces, and the "ms" unit is
        // stripped from "split=40ms".
        QTest::newRow("lines, comments, units") << "silent # pulled\nsplit=40ms  delay=250\n"
                                                << "silent split=40 delay=250" << QStringList{};
        QTest::newRow("both sensors") << "open-sensor=1,2"
                                      << "open-sensor=1,2" << QStringList{};
        QTest::newRow("none clears what came before") << "echo flood none garbage"
                                                      << "garbage" << QStringList{};
        // The description lists words in its own fixed order, not the order they were written in.
        QTest::newRow("echoing adapter, flood at a pace")
            << "flood=100000 adapter-echo"
            << "adapter-echo flood=100000" << QStringList{};
        QTest::newRow("a missed write behind an echoing adapter")
            << "miss-write adapter-echo"
            << "adapter-echo miss-write" << QStringList{};
        // Of repeated exception words, the last accepted one stands. 0 and 256 are rejected and
        // listed verbatim as errors.
        QTest::newRow("refusing everything")
            << "exception=4 exception=0 exception=256"
            << "exception=4" << QStringList{"exception=0", "exception=256"};
        // A pace of 0 or 1000001 is refused while 100000 is taken. A word that is not a number is
        // refused too.
        QTest::newRow("flood pace out of range")
            << "flood=0 flood=1000001 flood=fast"
            << "无" << QStringList{"flood=0", "flood=1000001", "flood=fast"};
        // The last accepted value wins and is described in four-digit lowercase hex: 0x1F4
        // replaces 600. 0x10000 does not fit 16 bits and becomes an error.
        QTest::newRow("refused write, hex or decimal")
            << "refuse-write=600 refuse-write=0x1F4 refuse-write=0x10000"
            << "refuse-write=0x01f4" << QStringList{"refuse-write=0x10000"};
        QTest::newRow("hands at the inputs") << "reversed=2 warm=1,2 short=1 # a fall on channel 2"
                                             << "short=1 warm=1,2 reversed=2" << QStringList{};
        // "short=none" clears the short set just before it. A channel 3 and an empty value are
        // errors.
        QTest::newRow("hands at the inputs, cleared and malformed")
            << "short=1 short=none warm=3 reversed="
            << "无" << QStringList{"warm=3", "reversed="};
        // Misspelled words, negative delays and a channel beyond 2 are each reported. Valid words
        // beside them still apply.
        QTest::newRow("unknown and malformed words")
            << "silent slient delay=-5 open-sensor=3"
            << "silent" << QStringList{"slient", "delay=-5", "open-sensor=3"};
    }
    void faultWords() {
        QFETCH(QString, text);
        QFETCH(QString, described);
        QFETCH(QStringList, errors);
        // ParseFaults keeps going past bad words: `faults` holds what was accepted, and `errors`
        // holds each rejected word in input order.
        const FaultParse parsed = ParseFaults(text);
        QCOMPARE(DescribeFaults(parsed.faults), described);
        QCOMPARE(parsed.errors, errors);
    }

    // Refusals name the argument at fault in the help's language.
    void options_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");
        // An empty error string means the arguments were accepted.
        QTest::newRow("minimal") << QStringList{"--link", "/tmp/x"} << "";
        QTest::newRow("value after =") << QStringList{"--link=/tmp/x", "--ch1=-3"} << "";
        // Rates are checked against the module's own set, so 43000 passes and the more common
        // 14400 does not.
        QTest::newRow("43000 is a module rate")
            << QStringList{"--link", "x", "--baud", "43000"} << "";
        QTest::newRow("14400 is not")
            << QStringList{"--link", "x", "--baud", "14400"} << "--baud 的值无效: 14400";
        // A thermocouple type can be given as a letter or as a numeric code; 8 is beyond the codes
        // taken.
        QTest::newRow("type by letter and code")
            << QStringList{"--link", "x", "--type1", "b", "--type2", "7"} << "";
        QTest::newRow("input error not a number")
            << QStringList{"--link", "x", "--ch2-error", "1,7"} << "--ch2-error 的值无效: 1,7";
        QTest::newRow("type 8") << QStringList{"--link", "x", "--type1", "8"}
                                << "--type1 的值无效: 8";
        QTest::newRow("station 0")
            << QStringList{"--link", "x", "--station", "0"} << "--station 的值无效: 0";
        QTest::newRow("empty link") << QStringList{"--link", ""} << "--link 的值无效: ";
        QTest::newRow("value missing") << QStringList{"--link", "x", "--ch1"} << "--ch1 需要一个值";
        QTest::newRow("no link") << QStringList{"--ch1", "20"} << "缺少 --link PATH";
        QTest::newRow("unknown option")
            << QStringList{"--link", "x", "--chl", "20"} << "未知选项: --chl";
        QTest::newRow("unknown short option") << QStringList{"--link", "x", "-q"} << "未知选项: -q";
        QTest::newRow("stray word") << QStringList{"--link", "x", "20"} << "未知选项: 20";
        // A switch given a value with "=" is refused rather than ignoring the value.
        QTest::newRow("value on a switch")
            << QStringList{"--link", "x", "--no-drift=1"} << "--no-drift 不带值: --no-drift=1";
        // Fault words given on the command line pass through the same checks as in ParseFaults.
        QTest::newRow("unknown fault word")
            << QStringList{"--link", "x", "--fault", "slient"} << "--fault 的值无效: slient";
    }
    void options() {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        const OptionsResult r = ParseOptions(args);
        QCOMPARE(r.error, error);
        // None of these rows asks for help, so `help` must stay false whether or not parsing
        // failed.
        QVERIFY(!r.help);
    }

    // Help wins over whatever else stands on the line, and every option it
    // names is one the parser takes.
    void help() {
        // Help is reported with no error even when a bad value and an unknown option come before
        // and after it.
        for (const QStringList& args : {QStringList{"--help"}, QStringList{"-h"},
                                        QStringList{"--ch1", "oops", "-h", "--bogus"}}) {
            const OptionsResult r = ParseOptions(args);
            QVERIFY2(r.help && r.error.isEmpty(), qPrintable(args.join(' ')));
        }
        // The lookbehind stops a match from starting inside a longer word or after another hyphen,
        // so each long option in the help is captured whole.
        static const QRegularExpression option(QStringLiteral("(?<![\\w-])--[a-z0-9][a-z0-9-]*"));
        QStringList listed;
        for (const auto& m : option.globalMatch(HelpText()))
            listed << m.captured();
        QVERIFY(listed.contains("--link"));
        QVERIFY(listed.contains("--fault"));
        // Every listed option is tried with the value "1". Any error is allowed except being
        // unknown: for a switch the "1" is a stray word, reported as "未知选项: 1", which does not
        // start with the switch's name.
        for (const QString& name : listed) {
            const QString error = ParseOptions({"--link", "x", name, "1"}).error;
            QVERIFY2(!error.startsWith(QStringLiteral("未知选项: ") + name), qPrintable(error));
        }
    }

    // The fault options add up in the order given, so "none" clears what
    // came before it; a repeated setting keeps its last value.
    void optionsApplyInOrder() {
        // `--open-sensor` adds to the same fault list as `--fault`, so the later "none" clears it
        // and only "silent" remains.
        const OptionsResult cleared = ParseOptions(
            {"--link", "x", "--open-sensor", "1", "--fault", "none", "--fault", "silent"});
        QCOMPARE(DescribeFaults(cleared.config.faults), "silent");
        // `--station` given twice keeps 4, and options may come before `--link`.
        const OptionsResult repeated = ParseOptions({"--station", "3", "--link", "x", "--station",
                                                     "4", "--fault", "echo", "--open-sensor", "2"});
        QCOMPARE(int(repeated.config.state.station), 4);
        QCOMPARE(DescribeFaults(repeated.config.faults), "echo open-sensor=2");
    }

    void optionsSetTheStartState() {
        const OptionsResult r =
            ParseOptions({"--link",        "x",     "--baud",        "56000",
                          "--station",     "9",     "--ch1",         "-12.34",
                          "--ch2",         "1000",  "--module-temp", "19.95",
                          "--offset2",     "-1.25", "--type1",       "s",
                          "--open-sensor", "2",     "--fault",       "delay=20 bad-crc",
                          "--ch1-error",   "1.7",   "--ch2-error",   "-0.45",
                          "--no-drift"});
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        const ModuleState& s = r.config.state;
        // 56000 baud is stored as rate code 9.
        QCOMPARE(s.baudCode, 9);
        QCOMPARE(int(s.station), 9);
        // Values are kept in tenths: -12.34 gives -123, and 19.95 gives 200 from the half.
        QCOMPARE(s.sensorTenths[0], -123);
        QCOMPARE(s.sensorTenths[1], 10000);
        QCOMPARE(s.moduleTenths, 200);
        QCOMPARE(int(s.offsetTenths[1]), -13); // away from zero at the half
        QCOMPARE(int(s.type[0]), 3);
        // Input errors are tenths too: 1.7 gives 17, and -0.45 gives -5 from the half.
        QCOMPARE(s.inputErrorTenths[0], 17);
        QCOMPARE(s.inputErrorTenths[1], -5);
        // `--open-sensor` joins the faults given by `--fault`, and the description sorts them in
        // its fixed order.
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
            // Channel 1's base is its sensor 250 plus its offset 10, which shows that the offset
            // adds to what the register reads.
            const std::pair<std::uint16_t, int> registers[] = {
                {RegisterMap::kChannel1Temperature, 260},
                {RegisterMap::kChannel2Temperature, -100},
                {RegisterMap::kModuleTemperature, 300}};
            for (const auto& [reg, base] : registers) {
                int last = base;
                for (int i = 0; i < 50; ++i) {
                    // Registers come back as 16-bit words; the signed cast makes negative readings
                    // such as -100 compare correctly.
                    const int value = static_cast<std::int16_t>(*model.ReadRegister(reg));
                    QVERIFY(std::abs(value - base) <= 2);
                    // With drift on, every read must differ from the one before; with it off, each
                    // equals the base, starting from the first read.
                    QCOMPARE(value != last, drift);
                    last = value;
                }
            }
        }
    }

    // A J thermocouple at 100 ℃ on a channel set to K, the module at 25 ℃:
    // the module reads it as K (NIST: 5.269 − 1.277 + 1.000 = 4.992 mV, 121.8
    // ℃ of K) until the type register says J.
    void wiredTypeOtherThanTheSetOne() {
        const OptionsResult options = ParseOptions({"--link", "x", "--ch1", "100", "--module-temp",
                                                    "25", "--wired1", "j", "--offset1", "1"});
        QVERIFY2(options.error.isEmpty(), qPrintable(options.error));
        ModuleModel model(options.config.state, /*drift=*/false);
        const auto ch1 = RegisterMap::kChannel1Temperature;
        QCOMPARE(static_cast<std::int16_t>(*model.ReadRegister(ch1)), 1218 + 10);
        // A function 06 write is answered by echoing the request unchanged, and the new type
        // applies from the very next read.
        QCOMPARE(model.Answer(FramedBytes("00 06 02 58 00 01")).reply,
                 FramedBytes("00 06 02 58 00 01"));
        QCOMPARE(static_cast<std::int16_t>(*model.ReadRegister(ch1)), 1000 + 10);
        // Channel 2 has no other type wired and reads its sensor.
        QCOMPARE(static_cast<std::int16_t>(*model.ReadRegister(RegisterMap::kChannel2Temperature)),
                 268);
        // A wired type letter that names no type is refused with the option's name.
        QCOMPARE(ParseOptions({"--link", "x", "--wired2", "Q"}).error, "--wired2 的值无效: Q");
    }

    // The words of a technician's hands, over the module's clock: a short
    // brings the reading to the module temperature within seconds, a warmed
    // tip raises it, swapped legs read as far above the module as the sensor
    // lies below it and fall as the tip warms. Cleared, the sensor reads again.
    void handsAtTheInputs() {
        ModuleState start;
        start.sensorTenths = {253, 253};
        start.moduleTenths = 315;
        ModuleModel model(start, /*drift=*/false);
        // The model's clock is set in milliseconds before each read, so the bench effects follow
        // set times rather than wall time.
        const auto read = [&model](std::int64_t ms) {
            model.SetClock(ms);
            return static_cast<std::int16_t>(
                *model.ReadRegister(RegisterMap::kChannel1Temperature));
        };
        // Only the bench part of the parsed faults reaches the model, stamped with the clock at
        // that moment as the effect's start.
        const auto hands = [&model](const char* words, std::int64_t ms) {
            model.SetClock(ms);
            model.SetBench(ParseFaults(QString::fromLatin1(words)).faults.bench);
        };
        hands("short=1", 0);
        QCOMPARE(read(0), 253);
        // Three seconds into a short the reading is within 0.4 ℃ of the module's 31.5 ℃; by ten
        // seconds it has reached it.
        QVERIFY(std::abs(read(3000) - 315) <= 4);
        QCOMPARE(read(10000), 315);
        // Applying the same short again keeps its old start, so the reading stays at 315 instead
        // of falling back to 253.
        hands("short=1", 20000); // still on: keeps its start
        QCOMPARE(read(20000), 315);
        hands("", 30000);
        QCOMPARE(read(30000), 253);

        hands("warm=1", 40000);
        QCOMPARE(read(40000), 253);
        const int warmed = read(48000);
        // Eight seconds of a warmed tip raise the reading by 4.5 to 5.5 ℃, and even after 160 s it
        // rises no more than 8 ℃.
        QVERIFY2(warmed >= 253 + 45 && warmed <= 253 + 55, qPrintable(QString::number(warmed)));
        QVERIFY(read(200000) <= 253 + 80);

        hands("reversed=1", 300000);
        // Swapped legs mirror the sensor about the module: 315 + (315 − 253) = 377 tenths, within
        // 0.2 ℃.
        QVERIFY(std::abs(read(300000) - (315 + (315 - 253))) <= 2);
        hands("reversed=1 warm=1", 310000);
        // With the legs swapped, warming the tip lowers the reading by at least 4.5 ℃ in eight
        // seconds.
        QVERIFY(read(318000) <= read(310000) - 45);
        hands("none", 320000);
        QCOMPARE(read(320000), 253);
        // Channel 2 had nothing done to it.
        QCOMPARE(static_cast<std::int16_t>(*model.ReadRegister(RegisterMap::kChannel2Temperature)),
                 253);
    }

    // The "drift" word: over minutes, channel 1 swings ±3 degrees, channel 2
    // settles from 4 degrees below and the module warms by one; without it,
    // time changes nothing.
    void slowDriftMovesOverMinutes() {
        ModuleState start;
        start.sensorTenths = {250, 300};
        start.moduleTenths = 300;
        // Fast drift is off here, so only the slow drift switched on below moves the readings.
        ModuleModel model(start, /*drift=*/false);
        const auto read = [&model](std::uint16_t reg, std::int64_t ms) {
            model.SetClock(ms);
            return static_cast<std::int16_t>(*model.ReadRegister(reg));
        };
        const auto ch1 = RegisterMap::kChannel1Temperature;
        const auto ch2 = RegisterMap::kChannel2Temperature;
        const auto board = RegisterMap::kModuleTemperature;
        QCOMPARE(read(ch1, 75'000), 250);
        model.SetClock(1'000'000);
        // The "drift" word sets the faults' drift flag; the model itself is switched directly
        // through SetSlowDrift.
        QVERIFY(ParseFaults(QStringLiteral("drift")).faults.drift);
        model.SetSlowDrift(true);
        // Turning slow drift on while it is already on keeps its start at 1,000,000 ms, so the
        // phases below count from there.
        model.SetSlowDrift(true); // still on: keeps its start
        QCOMPARE(read(ch1, 1'000'000), 250);
        // 75 s is a quarter period, a 3 ℃ swing up to 280 tenths; 225 s is three quarters, down to
        // 220. The period is therefore 300 s.
        QCOMPARE(read(ch1, 1'075'000), 280); // a quarter period
        QCOMPARE(read(ch1, 1'225'000), 220);
        // Channel 2 starts 4 ℃ below its 300 tenths and is back at 300 after 600 s.
        QCOMPARE(read(ch2, 1'000'000), 260);
        QCOMPARE(read(ch2, 1'600'000), 300);
        QVERIFY(read(board, 1'150'000) > 300);
        // Between two reads a second apart, never more than a few tenths.
        for (std::int64_t ms = 1'000'000; ms < 1'600'000; ms += 1000)
            for (const auto reg : {ch1, ch2, board})
                QVERIFY(std::abs(read(reg, ms + 1000) - read(reg, ms)) <= 1);
        // Switched off, the drift leaves the reading at its start value whatever the clock says.
        model.SetSlowDrift(false);
        QCOMPARE(read(ch1, 1'075'000), 250);
        model.SetOpenSensor(0, true);
        model.SetSlowDrift(true);
        // An open sensor reads the error value even while slow drift is on, so drift never masks
        // it.
        QCOMPARE(read(ch1, 1'200'000), RegisterMap::kTemperatureError);
    }
};

// Builds a main that runs the private slots without a GUI; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(SimPartsTest)
#include "tst_SimParts.moc"
