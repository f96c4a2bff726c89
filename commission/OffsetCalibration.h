#pragma once

#include "CommissioningRecord.h"
#include "ReadingSeries.h"
#include "Setting.h"
#include "ThermocoupleKind.h"

#include <QString>
#include <optional>

// "偏移校准": a channel's offset found against a reference temperature (a
// calibrator on the input, a dry block, an ice point), or a further point
// checked against it without a write. A step machine fed with the
// channel's readings and their times by whoever reads the module, the
// window or qx57ctl alike; it keeps no clock and no timer, so a test feeds
// it a series.
//
//   1. It waits until the reading has settled by the trend's rule (the last
//      60 s within ±0.1 ℃ of the reading, HeldSteady), telling the reading
//      and its spread meanwhile.
//   2. The new offset is the present one plus (reference − settled
//      reading), in tenths. Beyond -12.8~12.7 nothing is written: so large
//      an error is far likelier a wrong type or a wiring fault than drift.
//   3. Otherwise it hands out the write (old and new offset), which the
//      front end confirms with the technician and sends through the
//      commissioning job, and is told how that went.
//   4. It waits to settle again and judges what is left against the type's
//      class 2 tolerance at the reference.
// A reading that does not settle within the setup's limit ends it, without
// a write if none was made.

struct CalibrationSetup {
    // How long a reading may take to settle before it counts as drifting:
    // five times the 60 s it has to hold. A dry block that has reached its
    // temperature settles well within it; a calibrator at once.
    static constexpr qint64 kSettleLimitMs = 5 * 60'000;

    int channel = 1;                     // 1 or 2
    Thermo::Type type = Thermo::Type::K; // the type the channel is set to, as read
    int referenceTenths = 0;
    int offsetTenths = 0;   // the channel's offset, as read
    bool checkOnly = false; // a further point: judged, nothing written
    // Taken as at least the 60 s a reading has to hold.
    qint64 settleLimitMs = kSettleLimitMs;
};

class OffsetCalibration {
public:
    enum class Stage { Settling, AwaitingWrite, SettlingAfterWrite, Ended };

    enum class Ending {
        None,             // still running
        Within,           // judged: within the class 2 tolerance
        Outside,          // judged: outside it
        BadReference,     // no class 2 tolerance at the reference: not started
        OffsetOutOfRange, // the offset needed lies beyond -12.8~12.7: nothing written
        NeverSettled,     // the reading kept moving for the whole limit
        SensorBreak,      // the module reported the sensor open
        WriteFailed,      // the write was refused, not confirmed or read back otherwise
        Cancelled,
    };

    explicit OffsetCalibration(const CalibrationSetup& setup);

    // A reading of the channel in tenths (kSensorBreak for an open sensor),
    // taken at `timeMs`. Readings while the write is in hand count for
    // nothing: the reading that follows it must settle anew.
    void Feed(qint64 timeMs, std::int16_t tenths);

    // The write to make, while AwaitingWrite: to the channel's offset.
    const std::optional<Setting>& Write() const { return write_; }
    // The front end sent it, the module confirmed it and the offset read
    // back as `readBackTenths`; a different value ends the calibration.
    // The readings fed from then on must be ones taken after the write (one
    // request queue sees to that): they settle anew.
    void Written(int readBackTenths);
    // It was not confirmed or not sent (the technician declined, the module
    // refused, the line failed); `why` says which.
    void WriteFailed(const QString& why);
    void Cancel();

    const CalibrationSetup& Setup() const { return setup_; }
    Stage CurrentStage() const { return stage_; }
    Ending Result() const { return ending_; }
    bool Ended() const { return stage_ == Stage::Ended; }
    // Within or Outside: a verdict against the tolerance.
    bool Judged() const { return ending_ == Ending::Within || ending_ == Ending::Outside; }
    // The offset so large that "类型核对" and the wiring checks come first.
    bool SuggestsChecks() const { return ending_ == Ending::OffsetOutOfRange; }

    // Whether any reading was fed: a calibration that took none has
    // nothing to record.
    bool Measured() const { return measured_; }
    // While settling: the last reading of this stage, the spread of the
    // readings of its last 60 s (maximum minus minimum) and how long the
    // stage has waited.
    std::optional<int> Reading() const;
    std::optional<int> Spread() const;
    qint64 WaitedMs() const;

    // What was found; empty where the calibration did not get that far.
    std::optional<int> SettledBefore() const { return settledBefore_; }
    std::optional<int> NewOffset() const { return newOffset_; } // also when refused
    // The offset as written and read back; empty when none was written.
    std::optional<int> OffsetAfter() const { return offsetAfter_; }
    std::optional<int> SettledAfter() const { return settledAfter_; }
    // The error at the point judged, reading − reference: after the write,
    // or the settled reading when nothing needed writing or only a check.
    std::optional<int> Residual() const { return residual_; }
    // The class 2 tolerance at the reference in tenths, rounded down: a
    // residual in tenths lies within it exactly when it lies within the
    // standard's band. Empty for a reference without one.
    std::optional<int> ToleranceTenths() const { return tolerance_; }

    // What to show now: the progress while running, the outcome once ended.
    QString StatusText() const;
    // "合格", "超差", or "" when there is no verdict.
    QString VerdictText() const;
    // Without a verdict, why, in a few words for a record's table:
    // "偏移超限", "未稳定", "传感器断线", "未写成: …", "已取消"; "" otherwise.
    QString ReasonText() const;

private:
    void Settle(qint64 timeMs, std::int16_t tenths);
    void SettledAt(int tenths);
    void Judge(int reading);
    void End(Ending ending);
    QString SettlingText() const;
    QString EndedText() const;
    QString WrittenText() const;
    QString ChannelName() const;

    CalibrationSetup setup_;
    Stage stage_ = Stage::Settling;
    Ending ending_ = Ending::None;
    ReadingSeries series_; // the stage's readings
    std::optional<qint64> stageStartMs_;
    std::optional<int> tolerance_;
    std::optional<Setting> write_;
    std::optional<int> settledBefore_;
    std::optional<int> newOffset_;
    std::optional<int> offsetAfter_;
    std::optional<int> settledAfter_;
    std::optional<int> residual_;
    QString writeProblem_;
    bool measured_ = false;
};

// The calibration as the module's record keeps it, once ended after a
// reading; nullopt before that (a reference refused, cancelled at once).
std::optional<CalibrationRecord> CalibrationRecordOf(const OffsetCalibration& calibration);

// The reference as typed, to tenths: an exact decimal, halves to even as
// the offset fields take them ("100", "-0.25" -> -2); nullopt for anything
// else.
std::optional<int> ReferenceTenths(const QString& text);
