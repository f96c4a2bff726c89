#pragma once

#include "CommissionRows.h"
#include "CommissioningJob.h"
#include "CommissioningRecord.h"
#include "LinkStatus.h"
#include "ModuleFields.h"
#include "ModuleLink.h"
#include "RequestQueue.h"
#include "Setting.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <optional>
#include <vector>

class LiveReadings;
class QueueJobLine;
class TrendModel;

// What "配置与记录" does with one module, without a widget: it runs the one
// commissioning job (CommissioningJob) through the window's one queue, to
// read every value or to write a profile's differences and read it all
// back, and makes the record of the hand-over.
//
// As found: the values of the first complete "读取全部" after the window
// opened or the technician opened a port, which comes before any write of
// this window (the main window's own buttons are the technician's to use).
class CommissioningSession : public QObject {
    Q_OBJECT
public:
    CommissioningSession(ModuleLink& link, LiveReadings& readings, QObject* parent = nullptr);
    ~CommissioningSession() override;

    // "读取全部": every field of the table and the probe's registers 0000..0004.
    void ReadAll();
    // "写入不同项": the profile's settings the module does not hold, in
    // order, stopping at the first it refuses or leaves unanswered; then
    // everything read back.
    void WriteDiffering();
    // A profile checked whole; replaces the one before.
    void TakeProfile(const std::vector<Setting>& settings);

    bool Busy() const { return job_ != nullptr; }
    // The job in hand stops between writes; JobEnded tells what it did.
    void Stop();
    // The last write job was stopped before it was done.
    bool Stopped() const { return stopped_; }
    bool HasProfile() const { return !profile_.empty(); }
    // The module's latest values: this window's reads, and every value the
    // main window decodes (continuous reading included).
    const std::vector<FieldUpdate>& Values() const { return values_; }
    const std::optional<std::vector<FieldUpdate>>& AsFound() const { return asFound_; }
    std::optional<ProbeRegisters> Probe() const { return probe_; }
    std::vector<CommissionRow> Rows() const;

    // The hand-over as it stands now, with each reading's trend verdict
    // from `trend`; nullopt until "读取全部" found the module.
    std::optional<CommissioningRecord> Record(const QString& tag, const QString& note,
                                              const TrendModel& trend,
                                              const std::vector<CheckResult>& checks) const;

signals:
    // The table's values, states or the registers changed.
    void Changed();
    // A job ended: what it did, or where and why it stopped.
    void JobEnded(const QString& summary, bool ok);

private:
    enum class Kind { Reading, Writing };
    bool CanSend() const;
    void Run(Kind kind, const std::vector<Setting>& profile);
    void JobDone(Kind kind, const JobResult& result);
    void Forget();
    void Take(const std::vector<FieldUpdate>& updates);
    // A write went out to these fields: their values are no longer known.
    void Drop(const std::vector<Field>& fields);

    // Gone once the main window has unloaded; this window may outlive it
    // by a file dialog still open.
    QPointer<ModuleLink> link_;
    QueueJobLine* line_ = nullptr;
    CommissioningJob* job_ = nullptr;
    bool stopped_ = false;

    std::vector<FieldUpdate> values_;
    std::optional<std::vector<FieldUpdate>> asFound_;
    std::vector<FieldUpdate> asLeft_;
    std::optional<ProbeRegisters> probe_;
    std::vector<Setting> profile_;
    // Every setting sent since as found, the last of each field; and those
    // of the last write, which the table marks "一致"/"不一致".
    std::vector<Setting> written_;
    std::vector<Setting> marked_;
};
