#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// One value of the module as the tool read or wrote it, under the key
// `qx57ctl read all --json` gives it ("ch1", "ch1_type", "baud", ...). The
// keys and what a number means come from the caller's table of fields;
// the record keeps them as data and interprets none.
struct RecordValue {
    QString key;
    int value = 0;           // tenths of a degree, a list code (type, baud) or the station
    bool sensorOpen = false; // the module's error value: an open sensor, no number

    bool operator==(const RecordValue&) const = default;
};

// Whether a series of the trend had settled at hand-over. None: the trend
// held less than the 60 s that "稳定" needs.
enum class TrendState { None, Stable, Unstable };

// A reading at hand-over with the trend's verdict on it.
struct HandoverReading {
    RecordValue reading;
    TrendState trend = TrendState::None;

    bool operator==(const HandoverReading&) const = default;
};

// A channel's reading against its thermocouple type's ranges: a warning,
// never a fault of the line.
enum class RangeState { Ok, OutsideWorking, Impossible };

struct RangeWarning {
    int channel = 1;
    RangeState state = RangeState::Ok;

    bool operator==(const RangeWarning&) const = default;
};

// A guided wiring check as the technician ran it ("短接检查", "极性检查").
struct CheckResult {
    QString name;
    bool passed = false;
    QString detail; // what was measured, e.g. "差值 0.4 ℃" or "极性接反"

    bool operator==(const CheckResult&) const = default;
};

// A calibration's verdict against the class 2 tolerance; None when it
// ended before one (refused, drifting, a sensor break, cancelled).
enum class CalibrationVerdict { None, Within, Outside };

// An offset calibration of a channel against a reference ("偏移校准"), or
// a further point checked without a write. Temperatures, offsets and the
// tolerance in tenths of a degree; a step not reached is empty.
struct CalibrationRecord {
    int channel = 1;
    QString type; // the channel's thermocouple type as set: "K"
    bool checkOnly = false;
    int reference = 0;
    std::optional<int> readingBefore; // the settled reading the offset was worked out from
    int offsetBefore = 0;
    std::optional<int> offsetAfter;  // as written and read back; empty when none was written
    std::optional<int> readingAfter; // settled after the write
    std::optional<int> residual;     // reading − reference at the point judged
    int tolerance = 0;               // class 2 at the reference, rounded down to tenths
    CalibrationVerdict verdict = CalibrationVerdict::None;
    QString note; // without a verdict, why: "偏移超限", "未稳定", ...

    bool operator==(const CalibrationRecord&) const = default;
};

// The registers 0000..0004 that the search's probe reads. Their meaning is
// not documented: they are kept and shown as the module sent them.
using ProbeRegisters = std::array<std::uint16_t, 5>;

// A technician's hand-over of one module: what it held on arrival, what
// was written, what it held and read on leaving.
struct CommissioningRecord {
    // Made once when the record is made; the same in every store it reaches,
    // so a record sent twice is kept once. Shown as ShortIdentity.
    QUuid uid;
    // The store's own number, 0 until stored; it differs between stores.
    qint64 id = 0;
    // Read from the local file, where it waits for the shared store.
    bool waiting = false;
    QDateTime time;
    QString port; // as the technician named it: "COM1" or a device path
    int baud = 0; // the line rate the port was open at
    int station = 0;
    QString tag;  // "位号"
    QString note; // "备注"
    std::vector<RecordValue> asFound;
    std::vector<RecordValue> written; // the values the tool wrote, as it asked for them
    std::vector<RecordValue> asLeft;
    std::optional<ProbeRegisters> probeRegisters;
    std::vector<HandoverReading> readings;
    std::vector<RangeWarning> ranges;
    std::vector<CheckResult> checks;
    std::vector<CalibrationRecord> calibrations;
    // The commissioning job was stopped (a signal, the tool closed) before it
    // was done: the record says what it did, and does not pass.
    bool stopped = false;

    // A record with a new unique id, made now.
    static CommissioningRecord New();

    // "合格": every written value read back as written, and no calibrated
    // or checked point outside its tolerance.
    bool Passed() const;

    bool operator==(const CommissioningRecord&) const = default;
};

// The record's one identity as the tool shows it everywhere (apply, the
// lists, the window, the report): the first 13 characters of its uid,
// "3f2a9c1e-4b7d", 48 random bits, the same in every store from the moment
// the record is made.
QString ShortIdentity(const QUuid& uid);
// What a technician typed for a record (its short identity, more of its
// uid, or all of it; either case, dashes or none) as the beginning of the
// uid's text; nullopt for less than 8 hexadecimal digits or anything else.
std::optional<QString> UidPrefix(const QString& identity);

// "合格" or "不合格".
QString OutcomeText(bool passed);
// The record's outcome: "合格", "不合格", or "不合格 (作业中途停止)".
QString RecordOutcomeText(const CommissioningRecord& record);
// "稳定", "未稳定", or "" when the trend was too short to tell.
QString TrendStateText(TrendState state);
// The words a range warning is shown with: "", "超出工作范围", "超出类型范围".
QString RangeStateText(RangeState state);
// "合格", "超差", or "" for no verdict.
QString CalibrationVerdictText(CalibrationVerdict verdict);
// "0000 0005 00FF ..." : the words as four hexadecimal digits each.
QString RegistersText(const ProbeRegisters& words);
