/*
 * Implements the offset calibration's step machine. Feed passes each reading to Settle, and Settle
 * calls SettledAt once the series holds steady. SettledAt then judges at once (check only, or no
 * change needed), ends as out of range, or hands out a write and waits in AwaitingWrite. Written
 * clears the series and settles again, while WriteFailed and Cancel end the run. Every ending goes
 * through End. The text methods describe progress and outcome from the stage and whichever
 * optional results are set, and CalibrationRecordOf copies those results into a record.
 */
#include "OffsetCalibration.h"

#include "Encodings.h"
#include "Its90.h"
#include "ModuleFields.h"
#include "TrendView.h"
#include "TypeFacts.h"

#include <algorithm>
#include <cmath>

namespace {

// A stage's readings: at one a second, more than the longest sensible limit.
constexpr qsizetype kStageReadings = 4 * ReadingSeries::kBlockReadings;

QString Celsius(int tenths) {
    return DecimalText(tenths) + QStringLiteral("℃");
}

// An error with its sign: "+1.7℃", "-0.3℃", "0℃".
QString SignedCelsius(int tenths) {
    return (tenths > 0 ? QStringLiteral("+") : QString()) + Celsius(tenths);
}

// Uses whole minutes when the time divides evenly, otherwise seconds with the remainder dropped.
// For example, 300000 gives "5 分钟", 90000 gives "90 秒" and 1500 gives "1 秒".
QString Duration(qint64 ms) {
    if (ms % 60'000 == 0)
        return QStringLiteral("%1 分钟").arg(ms / 60'000);
    return QStringLiteral("%1 秒").arg(ms / 1000);
}

} // namespace

OffsetCalibration::OffsetCalibration(const CalibrationSetup& setup)
    : setup_(setup), series_(kStageReadings) {
    // The limit is raised so that it is never shorter than the span a reading must hold. A stage
    // can therefore always run long enough to be judged steady.
    setup_.settleLimitMs = std::max(setup_.settleLimitMs, TrendView::kStableMs);
    const double reference = setup_.referenceTenths / 10.0;
    // The band is scaled to tenths and rounded down; the 1e-9 keeps a band such as 2.2 from
    // flooring to 21 through rounding error. Without a band the run ends as BadReference before
    // any reading, so Feed ignores every reading and Measured stays false.
    if (const auto band = Thermo::Class2ToleranceWithin(setup_.type, reference))
        tolerance_ = static_cast<int>(std::floor(*band * 10 + 1e-9));
    else
        End(Ending::BadReference);
}

void OffsetCalibration::Feed(qint64 timeMs, std::int16_t tenths) {
    // Readings during AwaitingWrite or after the end are dropped. The reading that follows a write
    // therefore has to settle from scratch.
    if (stage_ != Stage::Settling && stage_ != Stage::SettlingAfterWrite)
        return;
    // This is set before the break check, so a run ended by a sensor break still counts as
    // measured and gets a record.
    measured_ = true;
    if (tenths == kSensorBreak) {
        End(Ending::SensorBreak);
        return;
    }
    Settle(timeMs, tenths);
}

void OffsetCalibration::Settle(qint64 timeMs, std::int16_t tenths) {
    // A stage's waiting time runs from its own first reading, not from construction or from the
    // write.
    if (!stageStartMs_)
        stageStartMs_ = timeMs;
    series_.Append(timeMs, tenths);
    const TrendPoint last = series_.Last();
    // The steady check comes before the limit check. A reading that settles on the very reading
    // that reaches the limit still counts as settled.
    if (HeldSteady(series_, series_.Size() - 1)) {
        SettledAt(last.tenths);
        return;
    }
    if (last.timeMs - *stageStartMs_ >= setup_.settleLimitMs)
        End(Ending::NeverSettled);
}

void OffsetCalibration::SettledAt(int tenths) {
    if (stage_ == Stage::SettlingAfterWrite) {
        settledAfter_ = tenths;
        Judge(tenths);
        return;
    }
    settledBefore_ = tenths;
    if (setup_.checkOnly) {
        Judge(tenths);
        return;
    }
    // For example, offset 5, reference 1000 and a settled reading of 983 give a new offset of 5 +
    // 17 = 22. A reading equal to the reference gives the old offset back, and that case is judged
    // below with residual 0.
    newOffset_ = setup_.offsetTenths + (setup_.referenceTenths - tenths);
    if (*newOffset_ == setup_.offsetTenths) {
        Judge(tenths); // reads the reference already: nothing to write
        return;
    }
    // newOffset_ is kept even when it is out of range, so the ended text can show the offset that
    // would have been needed.
    if (*newOffset_ < kOffsetLowTenths || *newOffset_ > kOffsetHighTenths) {
        End(Ending::OffsetOutOfRange);
        return;
    }
    write_ = OffsetSetting(setup_.channel, static_cast<std::int16_t>(*newOffset_));
    // It stays here until Written or WriteFailed is called. Readings fed in the meantime count for
    // nothing.
    stage_ = Stage::AwaitingWrite;
}

// The bound is inclusive. With a tolerance of 25, a residual of -25 is Within and 26 is Outside.
// tolerance_ is always set here, because a run without one has already ended before any reading.
void OffsetCalibration::Judge(int reading) {
    residual_ = reading - setup_.referenceTenths;
    End(std::abs(*residual_) <= *tolerance_ ? Ending::Within : Ending::Outside);
}

// Clears the pending write, so Write() is empty after any ending. The values found so far stay
// available to the texts and the record.
void OffsetCalibration::End(Ending ending) {
    ending_ = ending;
    stage_ = Stage::Ended;
    write_.reset();
}

// A read-back that differs from the requested offset ends the run as WriteFailed, with the
// read-back value quoted in the reason. On a match, the series and stage start are cleared, so the
// after-write verdict rests only on readings taken after the write.
void OffsetCalibration::Written(int readBackTenths) {
    if (stage_ != Stage::AwaitingWrite)
        return;
    if (readBackTenths != *newOffset_) {
        WriteFailed(QStringLiteral("读回 %1").arg(DecimalText(readBackTenths)));
        return;
    }
    offsetAfter_ = readBackTenths;
    write_.reset();
    series_.Clear();
    stageStartMs_.reset();
    stage_ = Stage::SettlingAfterWrite;
}

// Only a write still in hand can fail. A late report after the run has ended or resettled is
// ignored.
void OffsetCalibration::WriteFailed(const QString& why) {
    if (stage_ != Stage::AwaitingWrite)
        return;
    writeProblem_ = why;
    End(Ending::WriteFailed);
}

// An earlier ending is never overwritten by a cancel.
void OffsetCalibration::Cancel() {
    if (stage_ != Stage::Ended)
        End(Ending::Cancelled);
}

// Gives the last reading of the current stage only. Right after Written clears the series, it is
// empty until the next reading arrives.
std::optional<int> OffsetCalibration::Reading() const {
    if (series_.IsEmpty())
        return std::nullopt;
    return series_.Last().tenths;
}

std::optional<int> OffsetCalibration::Spread() const {
    if (series_.IsEmpty())
        return std::nullopt;
    // The readings HeldSteady looks at: from the one that held 60 s ago on.
    const qsizetype last = series_.Size() - 1;
    // The window starts at the last reading at or before a point kStableMs ago, clamped to index
    // 0. The loop leaves out the last reading only because low and high already start from it. For
    // example, readings 250, 251 and 249 give a spread of 2.
    const qsizetype first = std::max<qsizetype>(
        0, series_.LastAtOrBefore(series_.Last().timeMs - TrendView::kStableMs));
    int low = series_.At(last).tenths;
    int high = low;
    for (qsizetype i = first; i < last; ++i) {
        low = std::min<int>(low, series_.At(i).tenths);
        high = std::max<int>(high, series_.At(i).tenths);
    }
    return high - low;
}

qint64 OffsetCalibration::WaitedMs() const {
    if (!stageStartMs_ || series_.IsEmpty())
        return 0;
    return series_.Last().timeMs - *stageStartMs_;
}

namespace {

// Only Within and Outside carry a verdict. Every other ending maps to None, and ReasonText then
// explains why there is none.
CalibrationVerdict VerdictOf(OffsetCalibration::Ending ending) {
    if (ending == OffsetCalibration::Ending::Within)
        return CalibrationVerdict::Within;
    if (ending == OffsetCalibration::Ending::Outside)
        return CalibrationVerdict::Outside;
    return CalibrationVerdict::None;
}

} // namespace

QString OffsetCalibration::VerdictText() const {
    return CalibrationVerdictText(VerdictOf(ending_));
}

QString OffsetCalibration::ReasonText() const {
    switch (ending_) {
    case Ending::None:
    case Ending::Within:
    case Ending::Outside:
        return QString();
    case Ending::BadReference:
        return QStringLiteral("无允差");
    case Ending::OffsetOutOfRange:
        return QStringLiteral("偏移超限");
    case Ending::NeverSettled:
        return QStringLiteral("未稳定");
    case Ending::SensorBreak:
        return QStringLiteral("传感器断线");
    case Ending::WriteFailed:
        return QStringLiteral("未写成: ") + writeProblem_;
    case Ending::Cancelled:
        return QStringLiteral("已取消");
    }
    return QString();
}

QString OffsetCalibration::ChannelName() const {
    return QStringLiteral("通道%1").arg(setup_.channel);
}

// This dereferences offsetAfter_, so each caller first checks that a write was read back.
QString OffsetCalibration::WrittenText() const {
    return QStringLiteral("%1偏移 %2 → %3 已写入")
        .arg(ChannelName(), DecimalText(setup_.offsetTenths), DecimalText(*offsetAfter_));
}

QString OffsetCalibration::SettlingText() const {
    const QString rule = QStringLiteral("等待读数稳定 (±0.1℃ 内保持 60 s)");
    QString text = offsetAfter_ ? WrittenText() + QStringLiteral(", ") + rule : rule;
    // Spread is set exactly when Reading is, because both are empty only for an empty series. The
    // dereferences below rely on that.
    if (!Reading())
        return text + QStringLiteral(": 尚无%1读数").arg(ChannelName());
    return text + QStringLiteral(": 读数 %1, 60 s 内波动 %2, 已等 %3 s (最长 %4)")
                      .arg(Celsius(*Reading()), Celsius(*Spread()))
                      .arg(WaitedMs() / 1000)
                      .arg(Duration(setup_.settleLimitMs));
}

QString OffsetCalibration::StatusText() const {
    switch (stage_) {
    case Stage::Settling:
    case Stage::SettlingAfterWrite:
        return SettlingText();
    case Stage::AwaitingWrite:
        // settledBefore_ and newOffset_ are both set before the stage becomes AwaitingWrite.
        return QStringLiteral("读数稳定于 %1 (参考 %2, 误差 %3): %4偏移 %5 → %6, 确认后写入")
            .arg(Celsius(*settledBefore_), Celsius(setup_.referenceTenths),
                 SignedCelsius(*settledBefore_ - setup_.referenceTenths), ChannelName(),
                 DecimalText(setup_.offsetTenths), DecimalText(*newOffset_));
    case Stage::Ended:
        return EndedText();
    }
    return QString();
}

QString OffsetCalibration::EndedText() const {
    const QString letter = Thermo::LetterOf(setup_.type);
    const QString reference = Celsius(setup_.referenceTenths);
    // Before a write, whatever stops the calibration leaves the module as it was.
    const QString unwritten =
        setup_.checkOnly ? QStringLiteral("核对中止") : QStringLiteral("校准中止, 未写入");
    const QString undecided = QStringLiteral(", 误差未判定");
    switch (ending_) {
    case Ending::None:
        break;
    case Ending::Within:
    case Ending::Outside: {
        QString done;
        if (setup_.checkOnly)
            done = QStringLiteral("核对 (未写入): ");
        else if (offsetAfter_)
            done = WrittenText() + QStringLiteral("; 写入后");
        else
            done = QStringLiteral("%1偏移 %2 无需改动; ")
                       .arg(ChannelName(), DecimalText(setup_.offsetTenths));
        const QString judged =
            ending_ == Ending::Within
                ? QStringLiteral("在%1型2级允差 ±%2 内").arg(letter, Celsius(*tolerance_))
                : QStringLiteral("超出%1型2级允差 ±%2").arg(letter, Celsius(*tolerance_));
        return done + QStringLiteral("读数 %1 (参考 %2), 误差 %3, %4: %5")
                          .arg(Celsius(settledAfter_.value_or(*settledBefore_)), reference,
                               SignedCelsius(*residual_), judged, VerdictText());
    }
    case Ending::BadReference: {
        const double celsius = setup_.referenceTenths / 10.0;
        // Separates a reference outside the type's reference range from one that lies inside it
        // but outside the working range, where no class 2 band exists.
        if (Thermo::CheckRange(setup_.type, celsius) == Thermo::RangeVerdict::Impossible)
            return QStringLiteral("参考温度 %1 超出%2型分度范围 %3: 不作校准")
                .arg(reference, letter, Thermo::SpanText(Thermo::ReferenceRange(setup_.type)));
        return QStringLiteral("参考温度 %1 超出%2型工作范围 %3, 该温度没有2级允差: 不作校准")
            .arg(reference, letter, Thermo::SpanText(Thermo::WorkingRange(setup_.type)));
    }
    case Ending::OffsetOutOfRange:
        return QStringLiteral("未写入: 读数稳定于 %1 (参考 %2), 所需%3偏移 %4 超出设置范围 %5~%6. "
                              "偏差这么大, 多半是类型设错或接线有误, 而非漂移: "
                              "请先做类型核对和接线检查 (短接检查, 极性检查)")
            .arg(Celsius(*settledBefore_), reference, ChannelName(), DecimalText(*newOffset_),
                 DecimalText(kOffsetLowTenths), DecimalText(kOffsetHighTenths));
    // This ending comes only from Settle after an Append, so the series is not empty and Spread
    // has a value.
    case Ending::NeverSettled: {
        const QString drift = QStringLiteral("读数 %1内未稳定 (最近 60 s 波动 %2, 须在 ±0.1℃ 内)")
                                  .arg(Duration(setup_.settleLimitMs), Celsius(*Spread()));
        if (offsetAfter_)
            return WrittenText() + QStringLiteral(", 但写入后") + drift + undecided;
        return unwritten + QStringLiteral(": ") + drift +
               QStringLiteral(", 输入在漂移; 待参考源稳定后再试");
    }
    case Ending::SensorBreak:
        if (offsetAfter_)
            return WrittenText() + QStringLiteral(", 但随后%1传感器断线").arg(ChannelName()) +
                   undecided;
        return unwritten + QStringLiteral(": %1传感器断线").arg(ChannelName());
    case Ending::WriteFailed:
        return QStringLiteral("%1偏移 %2 未写成: %3")
            .arg(ChannelName(), DecimalText(*newOffset_), writeProblem_);
    case Ending::Cancelled:
        if (offsetAfter_)
            return QStringLiteral("已取消: ") + WrittenText() + undecided;
        return setup_.checkOnly ? QStringLiteral("已取消") : QStringLiteral("已取消, 未写入");
    }
    return QString();
}

std::optional<CalibrationRecord> CalibrationRecordOf(const OffsetCalibration& calibration) {
    // Returns nothing unless the run has ended after at least one reading. A refused reference or
    // an immediate cancel therefore leaves no record.
    if (!calibration.Ended() || !calibration.Measured())
        return std::nullopt;
    const CalibrationSetup& setup = calibration.Setup();
    CalibrationRecord record;
    record.channel = setup.channel;
    record.type = Thermo::LetterOf(setup.type);
    record.checkOnly = setup.checkOnly;
    record.reference = setup.referenceTenths;
    record.readingBefore = calibration.SettledBefore();
    record.offsetBefore = setup.offsetTenths;
    record.offsetAfter = calibration.OffsetAfter();
    record.readingAfter = calibration.SettledAfter();
    record.residual = calibration.Residual();
    record.tolerance = calibration.ToleranceTenths().value_or(0);
    record.verdict = VerdictOf(calibration.Result());
    record.note = calibration.ReasonText();
    return record;
}

std::optional<int> ReferenceTenths(const QString& text) {
    // The offsets' exact decimal reading; its range, ±3276.7 ℃, holds every type's.
    const std::optional<std::uint16_t> word = EncodeOffset(text);
    if (!word)
        return std::nullopt;
    // The offset field's encoding yields a 16-bit word, and reading it back as int16 restores the
    // sign.
    return static_cast<std::int16_t>(*word);
}
