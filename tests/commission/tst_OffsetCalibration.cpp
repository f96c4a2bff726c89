// The offset calibration fed series of readings as a front end would feed
// them, one a second: it settles by the trend's rule, works out the offset,
// refuses one beyond the range and a drifting input with nothing to write,
// judges the residual against the class 2 tolerance, checks a further
// point without writing, and gives its record.
#include "OffsetCalibration.h"

#include "ModbusRequest.h"

#include <QtTest>
#include <functional>

using Stage = OffsetCalibration::Stage;
using Ending = OffsetCalibration::Ending;
using Thermo::Type;

Q_DECLARE_METATYPE(Thermo::Type)
Q_DECLARE_METATYPE(OffsetCalibration::Ending)

namespace {

constexpr qint64 kStartMs = 1'800'000'000'000;

// The channel's reading at a second of the stage.
using Series = std::function<int(int second)>;

Series Steady(int tenths) {
    return [tenths](int) { return tenths; };
}

// Feeds a reading a second from `fromSecond` while the stage stays as it
// was; the second that changed it, or -1 if `seconds` went by.
int FeedWhileSettling(OffsetCalibration& c, const Series& series, int seconds, int fromSecond = 0) {
    const Stage stage = c.CurrentStage();
    for (int s = fromSecond; s < fromSecond + seconds; ++s) {
        c.Feed(kStartMs + s * 1000LL, static_cast<std::int16_t>(series(s)));
        if (c.CurrentStage() != stage)
            return s;
    }
    return -1;
}

CalibrationSetup Setup(Type type, int reference, int offset = 0, int channel = 1) {
    CalibrationSetup setup;
    setup.channel = channel;
    setup.type = type;
    setup.referenceTenths = reference;
    setup.offsetTenths = offset;
    return setup;
}

QString Hex(const Setting& setting) {
    return setting.request.CommandText();
}

} // namespace

class TestOffsetCalibration : public QObject {
    Q_OBJECT
private slots:
    // The whole path: settle, the write the front end is to make, settle
    // again, the verdict, and the record of every step.
    void calibratesAgainstTheReference_data() {
        QTest::addColumn<Type>("type");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("reference");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("newOffset");
        QTest::addColumn<QString>("write");
        QTest::addColumn<int>("after");
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<int>("tolerance");
        QTest::newRow("an input error of 1.7 taken out")
            << Type::K << 1 << 1000 << 0 << 1017 << -17 << "00 06 01 F4 FF EF" << 1000
            << Ending::Within << 25;
        QTest::newRow("channel 2, on top of the offset it had")
            << Type::K << 2 << 1000 << 5 << 996 << 9 << "00 06 01 F5 00 09" << 1001
            << Ending::Within << 25;
        QTest::newRow("T at 300: the band grows with the temperature")
            << Type::T << 1 << 3000 << 0 << 2980 << 20 << "00 06 01 F4 00 14" << 3022
            << Ending::Within << 22;
        QTest::newRow("the sensor moved after the write")
            << Type::T << 1 << 1000 << 0 << 985 << 15 << "00 06 01 F4 00 0F" << 1011
            << Ending::Outside << 10;
    }
    void calibratesAgainstTheReference() {
        QFETCH(Type, type);
        QFETCH(int, channel);
        QFETCH(int, reference);
        QFETCH(int, offset);
        QFETCH(int, before);
        QFETCH(int, newOffset);
        QFETCH(QString, write);
        QFETCH(int, after);
        QFETCH(Ending, ending);
        QFETCH(int, tolerance);
        OffsetCalibration c(Setup(type, reference, offset, channel));
        QCOMPARE(c.CurrentStage(), Stage::Settling);
        QCOMPARE(c.ToleranceTenths(), tolerance);

        // Settled once a reading has held for 60 s: the 61st at one a second.
        QCOMPARE(FeedWhileSettling(c, Steady(before), 120), 60);
        QCOMPARE(c.CurrentStage(), Stage::AwaitingWrite);
        QCOMPARE(c.SettledBefore(), before);
        QCOMPARE(c.NewOffset(), newOffset);
        QVERIFY(c.Write());
        QCOMPARE(Hex(*c.Write()), write);
        QCOMPARE(c.Write()->expected, newOffset);
        QVERIFY2(c.StatusText().contains(QStringLiteral("确认后写入")), qPrintable(c.StatusText()));
        // Readings while the technician decides count for nothing.
        c.Feed(kStartMs + 200'000, static_cast<std::int16_t>(before));
        QCOMPARE(c.CurrentStage(), Stage::AwaitingWrite);

        c.Written(newOffset);
        QCOMPARE(c.CurrentStage(), Stage::SettlingAfterWrite);
        QVERIFY(!c.Write());
        // The reading after the write settles on its own 60 s.
        QCOMPARE(FeedWhileSettling(c, Steady(after), 120, 300), 360);
        QCOMPARE(c.Result(), ending);
        QVERIFY(c.Judged());
        QCOMPARE(c.SettledAfter(), after);
        QCOMPARE(c.Residual(), after - reference);
        QCOMPARE(c.VerdictText(), ending == Ending::Within ? "合格" : "超差");

        const std::optional<CalibrationRecord> record = CalibrationRecordOf(c);
        QVERIFY(record);
        QCOMPARE(record->channel, channel);
        QCOMPARE(record->type, Thermo::LetterOf(type));
        QVERIFY(!record->checkOnly);
        QCOMPARE(record->reference, reference);
        QCOMPARE(record->readingBefore, before);
        QCOMPARE(record->offsetBefore, offset);
        QCOMPARE(record->offsetAfter, newOffset);
        QCOMPARE(record->readingAfter, after);
        QCOMPARE(record->residual, after - reference);
        QCOMPARE(record->tolerance, tolerance);
        QCOMPARE(record->verdict, ending == Ending::Within ? CalibrationVerdict::Within
                                                           : CalibrationVerdict::Outside);
        QCOMPARE(record->note, QString()); // a verdict needs no reason
    }

    void theTextsTellEachStep() {
        OffsetCalibration c(Setup(Type::K, 1000));
        QCOMPARE(c.StatusText(), "等待读数稳定 (±0.1℃ 内保持 60 s): 尚无通道1读数");
        FeedWhileSettling(
            c, [](int s) { return s < 20 ? 1019 - s % 3 : 1017; }, 45);
        QCOMPARE(c.StatusText(), "等待读数稳定 (±0.1℃ 内保持 60 s): 读数 101.7℃, 60 s 内波动 "
                                 "0.2℃, 已等 44 s (最长 5 分钟)");
        FeedWhileSettling(c, Steady(1017), 60, 45);
        QCOMPARE(c.StatusText(), "读数稳定于 101.7℃ (参考 100℃, 误差 +1.7℃): 通道1偏移 0 → "
                                 "-1.7, 确认后写入");
        c.Written(-17);
        c.Feed(kStartMs + 100'000, 1001);
        QCOMPARE(c.StatusText(), "通道1偏移 0 → -1.7 已写入, 等待读数稳定 (±0.1℃ 内保持 60 s): "
                                 "读数 100.1℃, 60 s 内波动 0℃, 已等 0 s (最长 5 分钟)");
        FeedWhileSettling(c, Steady(1001), 70, 101);
        QCOMPARE(c.StatusText(), "通道1偏移 0 → -1.7 已写入; 写入后读数 100.1℃ (参考 100℃), "
                                 "误差 +0.1℃, 在K型2级允差 ±2.5℃ 内: 合格");
    }

    // The trend's rule: every reading of the last 60 s within ±0.1 ℃ of the
    // current one, the one that held 60 s ago included; anything further
    // out starts the 60 s anew.
    void settlesByTheTrendsRule() {
        OffsetCalibration c(Setup(Type::K, 1000));
        // Wobbling by 0.3 for 30 s, then by a tenth.
        const Series series = [](int s) {
            if (s < 30)
                return s % 2 ? 1020 : 1017;
            return s % 2 ? 1018 : 1017;
        };
        // Not at 89 s: 102.0 at 29 s is the reading that held 60 s before.
        QCOMPARE(FeedWhileSettling(c, series, 200), 90);
        QCOMPARE(c.SettledBefore(), 1017); // the reading when it counted as settled
        QCOMPARE(c.Spread(), 1);
        QCOMPARE(c.WaitedMs(), 90'000);
    }

    // A drifting input ends with a clear word and no write, before the write
    // and after it.
    void aReadingThatNeverSettles() {
        OffsetCalibration before(Setup(Type::K, 1000));
        const Series drifting = [](int s) { return 1017 + s / 20; }; // 0.3 ℃ a minute
        QCOMPARE(FeedWhileSettling(before, drifting, 1000), 300);
        QCOMPARE(before.Result(), Ending::NeverSettled);
        QVERIFY(!before.Write());
        QVERIFY(!before.NewOffset());
        QCOMPARE(before.StatusText(), "校准中止, 未写入: 读数 5 分钟内未稳定 (最近 60 s 波动 "
                                      "0.3℃, 须在 ±0.1℃ 内), 输入在漂移; 待参考源稳定后再试");
        const auto record = CalibrationRecordOf(before);
        QVERIFY(record && !record->readingBefore && !record->offsetAfter);
        QCOMPARE(record->verdict, CalibrationVerdict::None);
        QCOMPARE(record->note, "未稳定");

        // A limit of its own, never shorter than the 60 s a reading must hold.
        CalibrationSetup quick = Setup(Type::K, 1000);
        quick.settleLimitMs = 10'000;
        OffsetCalibration shortened(quick);
        QCOMPARE(FeedWhileSettling(shortened, Steady(1017), 100), 60);
        QCOMPARE(shortened.CurrentStage(), Stage::AwaitingWrite);

        OffsetCalibration after(Setup(Type::K, 1000));
        FeedWhileSettling(after, Steady(1017), 100);
        after.Written(-17);
        QCOMPARE(FeedWhileSettling(after, drifting, 1000, 100), 400);
        QCOMPARE(after.Result(), Ending::NeverSettled);
        QCOMPARE(after.OffsetAfter(), -17);
        QVERIFY2(after.StatusText().startsWith(
                     "通道1偏移 0 → -1.7 已写入, 但写入后读数 5 分钟内未稳定") &&
                     after.StatusText().endsWith("误差未判定"),
                 qPrintable(after.StatusText()));
    }

    // Beyond -12.8~12.7 nothing is handed out to write, and the checks that
    // find a wrong type or a wiring fault are named; the borders are written.
    void anOffsetBeyondItsRange_data() {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("reading");
        QTest::addColumn<bool>("refused");
        QTest::newRow("J read as K: 15.3 needed") << 0 << 847 << true;
        QTest::newRow("12.7 exactly") << 0 << 873 << false;
        QTest::newRow("12.8 on top of 0.1") << 1 << 873 << true;
        QTest::newRow("-12.8 exactly") << -8 << 1120 << false;
        QTest::newRow("-12.9") << -8 << 1121 << true;
    }
    void anOffsetBeyondItsRange() {
        QFETCH(int, offset);
        QFETCH(int, reading);
        QFETCH(bool, refused);
        OffsetCalibration c(Setup(Type::K, 1000, offset));
        FeedWhileSettling(c, Steady(reading), 100);
        QCOMPARE(c.NewOffset(), offset + 1000 - reading);
        QCOMPARE(c.Write().has_value(), !refused);
        QCOMPARE(c.SuggestsChecks(), refused);
        if (!refused)
            return;
        QCOMPARE(c.Result(), Ending::OffsetOutOfRange);
        QVERIFY(!c.Judged());
        for (const char* words :
             {"未写入", "超出设置范围 -12.8~12.7", "类型核对", "短接检查", "极性检查"})
            QVERIFY2(c.StatusText().contains(QString::fromUtf8(words)), qPrintable(c.StatusText()));
        const auto record = CalibrationRecordOf(c);
        QCOMPARE(record->readingBefore, reading);
        QCOMPARE(record->note, "偏移超限");
        QVERIFY(!record->offsetAfter);
        QCOMPARE(record->verdict, CalibrationVerdict::None);
    }

    // A second reference point: the error there against the tolerance,
    // never a write; a channel reading its reference needs none either.
    void aPointCheckedWithoutWriting_data() {
        QTest::addColumn<bool>("checkOnly");
        QTest::addColumn<int>("reading");
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<QString>("text");
        QTest::newRow("within 0.0075·|t| at 400")
            << true << 4030 << Ending::Within
            << "核对 (未写入): 读数 403℃ (参考 400℃), 误差 +3℃, 在K型2级允差 ±3℃ 内: 合格";
        QTest::newRow("outside it") << true << 3969 << Ending::Outside
                                    << "核对 (未写入): 读数 396.9℃ (参考 400℃), 误差 -3.1℃, "
                                       "超出K型2级允差 ±3℃: 超差";
        QTest::newRow("calibrating, nothing to change")
            << false << 4000 << Ending::Within
            << "通道1偏移 -1.7 无需改动; 读数 400℃ (参考 400℃), 误差 0℃, 在K型2级允差 ±3℃ 内: "
               "合格";
    }
    void aPointCheckedWithoutWriting() {
        QFETCH(bool, checkOnly);
        QFETCH(int, reading);
        QFETCH(Ending, ending);
        QFETCH(QString, text);
        CalibrationSetup setup = Setup(Type::K, 4000, -17);
        setup.checkOnly = checkOnly;
        OffsetCalibration c(setup);
        for (int s = 0; s < 100 && !c.Ended(); ++s) {
            c.Feed(kStartMs + s * 1000, static_cast<std::int16_t>(reading));
            QVERIFY(!c.Write());
        }
        QCOMPARE(c.Result(), ending);
        QCOMPARE(c.Residual(), reading - 4000);
        QCOMPARE(c.StatusText(), text);
        const auto record = CalibrationRecordOf(c);
        QCOMPARE(record->checkOnly, checkOnly);
        QCOMPARE(record->offsetBefore, -17);
        QVERIFY(!record->offsetAfter && !record->readingAfter);
        QCOMPARE(record->residual, reading - 4000);
    }

    // A reference with no class 2 tolerance is not started; a sensor break
    // or a write that did not hold ends it with what was and was not done.
    void endingsWithoutAVerdict_data() {
        QTest::addColumn<Type>("type");
        QTest::addColumn<int>("reference");
        QTest::addColumn<QString>("step"); // what happens after the first settling
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<QString>("text");
        QTest::newRow("K above its working range")
            << Type::K << 13000 << "" << Ending::BadReference
            << "参考温度 1300℃ 超出K型工作范围 (-40~1200℃), 该温度没有2级允差: 不作校准";
        QTest::newRow("K beyond its function") << Type::K << 14000 << "" << Ending::BadReference
                                               << "参考温度 1400℃ 超出K型分度范围 (-270~1372℃): "
                                                  "不作校准";
        QTest::newRow("B at an ice point")
            << Type::B << 0 << "" << Ending::BadReference
            << "参考温度 0℃ 超出B型工作范围 (600~1700℃), 该温度没有2级允差: 不作校准";
        QTest::newRow("sensor break while settling")
            << Type::K << 1000 << "break" << Ending::SensorBreak
            << "校准中止, 未写入: 通道1传感器断线";
        QTest::newRow("sensor break after the write")
            << Type::K << 1000 << "write, break" << Ending::SensorBreak
            << "通道1偏移 0 → -1.7 已写入, 但随后通道1传感器断线, 误差未判定";
        QTest::newRow("read back otherwise")
            << Type::K << 1000 << "read back -1.6" << Ending::WriteFailed
            << "通道1偏移 -1.7 未写成: 读回 -1.6";
        QTest::newRow("refused") << Type::K << 1000 << "refused" << Ending::WriteFailed
                                 << "通道1偏移 -1.7 未写成: 模块拒绝: 02 寄存器地址无效";
        QTest::newRow("declined") << Type::K << 1000 << "cancel" << Ending::Cancelled
                                  << "已取消, 未写入";
        QTest::newRow("cancelled after the write")
            << Type::K << 1000 << "write, cancel" << Ending::Cancelled
            << "已取消: 通道1偏移 0 → -1.7 已写入, 误差未判定";
    }
    void endingsWithoutAVerdict() {
        QFETCH(Type, type);
        QFETCH(int, reference);
        QFETCH(QString, step);
        QFETCH(Ending, ending);
        QFETCH(QString, text);
        OffsetCalibration c(Setup(type, reference));
        if (step == "break") {
            FeedWhileSettling(c, Steady(1017), 30);
            c.Feed(kStartMs + 30'000, kSensorBreak);
        } else if (!step.isEmpty()) {
            FeedWhileSettling(c, Steady(1017), 100);
            if (step.startsWith("write"))
                c.Written(-17);
            if (step.endsWith("break"))
                c.Feed(kStartMs + 100'000, kSensorBreak);
            else if (step.endsWith("cancel"))
                c.Cancel();
            else if (step == "read back -1.6")
                c.Written(-16);
            else if (step == "refused")
                c.WriteFailed(QStringLiteral("模块拒绝: 02 寄存器地址无效"));
        }
        QVERIFY(c.Ended());
        QCOMPARE(c.Result(), ending);
        QVERIFY(!c.Judged());
        QCOMPARE(c.VerdictText(), QString());
        QCOMPARE(c.StatusText(), text);
        QCOMPARE(c.OffsetAfter().has_value(), step.startsWith("write"));
        // Nothing measured, nothing to record; else the reason in a few words.
        const auto record = CalibrationRecordOf(c);
        QCOMPARE(record.has_value(), ending != Ending::BadReference);
        QVERIFY(!c.ReasonText().isEmpty());
        if (record)
            QCOMPARE(record->note, c.ReasonText());
        // Ended is ended.
        c.Feed(kStartMs + 500'000, 1000);
        c.Written(-17);
        QCOMPARE(c.Result(), ending);
    }

    void theReferenceAsTyped() {
        QCOMPARE(ReferenceTenths(" 100 "), 1000);
        QCOMPARE(ReferenceTenths("-0.25"), -2);
        QCOMPARE(ReferenceTenths("419.53"), 4195);
        QCOMPARE(ReferenceTenths("1,5"), std::nullopt);
        QCOMPARE(ReferenceTenths(""), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestOffsetCalibration)
#include "tst_OffsetCalibration.moc"
