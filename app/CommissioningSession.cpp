/*
 * Holds what the configuration window knows about one module. Values are merged, one per field,
 * from LiveReadings' signals and from each job's results. The session also keeps the as-found and
 * as-left values, the probe registers, the settings written and the loaded profile. ReadAll and
 * WriteDiffering check the link and start one CommissioningJob on the session's own QueueJobLine;
 * a non-null job_ is what Busy means. JobDone folds the result into that state, builds one
 * summary, then emits Changed and JobEnded. Record builds a CommissioningRecord from the state at
 * the moment it is called.
 */
#include "CommissioningSession.h"

#include "AutoFind.h"
#include "FieldFeed.h"
#include "JobText.h"
#include "LiveReadings.h"
#include "ModuleLink.h"
#include "PortMessages.h"
#include "ProfileCompare.h"
#include "QueueJobLine.h"
#include "RecordValues.h"
#include "RequestCycle.h"
#include "TrendModel.h"
#include "cComm.h"

#include <QStringList>
#include <algorithm>

namespace {

// Puts `update` in place of the field's earlier value.
void Merge(std::vector<FieldUpdate>& values, const FieldUpdate& update) {
    // One entry per field: a field seen before is replaced in place, so the order of first arrival
    // is kept.
    const auto found = std::find_if(values.begin(), values.end(),
                                    [&](const FieldUpdate& v) { return v.field == update.field; });
    if (found == values.end())
        values.push_back(update);
    else
        *found = update;
}

// The same rule for settings: the last setting of each field stays, at the place of its first.
void Merge(std::vector<Setting>& settings, const Setting& setting) {
    const auto found = std::find_if(settings.begin(), settings.end(),
                                    [&](const Setting& s) { return s.field == setting.field; });
    if (found == settings.end())
        settings.push_back(setting);
    else
        *found = setting;
}

// Why a job got no further, as the window says it.
QString FailureText(const JobResult& result) {
    // A lost port is reported as one fixed text, with no fields named.
    if (result.failure.kind == LinkOutcome::Kind::PortLost)
        return QStringLiteral("串口已关闭, 操作中止");
    QStringList labels;
    // A failed read request names the fields it fills; any request FindReadRequest does not know
    // is labelled as the probe registers.
    if (result.failedRequest) {
        if (const ReadRequest* read = FindReadRequest(*result.failedRequest))
            for (const FieldSlot& slot : read->fills)
                labels << FieldLabel(slot.field);
        else
            labels << QStringLiteral("寄存器 0000-0004");
    }
    return QStringLiteral("读取失败: %1: %2")
        .arg(labels.join(QStringLiteral(", ")), OutcomeText(result.failure));
}

} // namespace

CommissioningSession::CommissioningSession(ModuleLink& link, LiveReadings& readings,
                                           QObject* parent)
    : QObject(parent), link_(&link), line_(new QueueJobLine(link, this)) {
    // Values decoded elsewhere, continuous reading included, reach the table through Take.
    connect(&readings, &LiveReadings::Updated, this, &CommissioningSession::Take);
    connect(&readings, &LiveReadings::Forgotten, this, &CommissioningSession::Forget);
    connect(&readings, &LiveReadings::Dropped, this, &CommissioningSession::Drop);
    // Starts from what LiveReadings already holds, in field-table order, so a freshly opened
    // window shows values before any read.
    for (const FieldFacts& facts : FieldTable())
        if (const auto latest = readings.Latest(facts.field))
            values_.push_back(*latest);
}

CommissioningSession::~CommissioningSession() = default;

bool CommissioningSession::CanSend() const {
    if (!link_) // the main window has unloaded
        return false;
    // A search has the port on loan: nothing of the technician's goes out.
    if (!link_->Port().PortOpen() || link_->Search().Running()) {
        // A closed port and a running search are both refused the same way, after the cycle is
        // told the port is closed.
        link_->Cycle().TellPortClosed();
        return false;
    }
    return !Busy();
}

void CommissioningSession::ReadAll() {
    if (!CanSend())
        return;
    Run(Kind::Reading, {});
}

// Checks in this order: a busy session ignores the click, a missing profile or missing as-found
// values are reported, then CanSend may still refuse without a message.
void CommissioningSession::WriteDiffering() {
    if (Busy())
        return;
    if (profile_.empty())
        return emit JobEnded(QStringLiteral("请先载入配置"), false);
    if (!asFound_)
        return emit JobEnded(QStringLiteral("请先读取全部"), false);
    if (!CanSend())
        return;
    Run(Kind::Writing, profile_);
}

void CommissioningSession::Stop() {
    if (job_)
        job_->Stop();
}

void CommissioningSession::Run(Kind kind, const std::vector<Setting>& profile) {
    // The job is a child of the session and is released with deleteLater in JobDone.
    job_ = new CommissioningJob(*line_, profile, this);
    connect(job_, &CommissioningJob::Finished, this,
            [this, kind](const JobResult& result) { JobDone(kind, result); });
    // Emitted before Start, so the window already sees Busy and disables its buttons.
    emit Changed();
    job_->Start();
}

void CommissioningSession::JobDone(Kind kind, const JobResult& result) {
    job_->deleteLater();
    // Cleared before Changed is emitted, so the redraw sees the session idle again.
    job_ = nullptr;
    // A job read back only if it has as-left values; a write stopped early has none.
    const bool read = !result.asLeft.empty();
    // As-found values are merged before as-left ones, so a field in both ends with the read-back
    // value.
    for (const FieldUpdate& value : result.found ? result.asFound : std::vector<FieldUpdate>{})
        Merge(values_, value);
    for (const FieldUpdate& value : result.asLeft)
        Merge(values_, value);
    if (result.found) {
        // Set only once; later reads do not replace it until Forget clears it.
        if (!asFound_)
            asFound_ = result.asFound;
        probe_ = result.probe;
    }
    for (const Setting& setting : result.Sent())
        Merge(written_, setting);
    // A job without a read-back keeps the previous as-left values.
    if (read)
        asLeft_ = result.asLeft;
    QStringList parts;
    // For a read, ok means the job ran to Done; a write is judged by result.Ok() below.
    bool ok = result.end == JobResult::End::Done;
    if (kind == Kind::Reading) {
        if (ok)
            parts << QStringLiteral("已读取全部");
    } else {
        stopped_ = result.end == JobResult::End::Stopped;
        if (read)
            marked_ = result.Sent();
        parts << WriteCountText(static_cast<int>(result.written.size()),
                                static_cast<int>(result.held.size()));
        QStringList disagree;
        for (const Mismatch& mismatch : result.mismatches)
            if (!mismatch.refused)
                disagree << FieldLabel(mismatch.setting.field);
        if (!disagree.isEmpty())
            parts << QStringLiteral("不一致: %1").arg(disagree.join(QStringLiteral(", ")));
        if (result.refused)
            parts << QStringLiteral("%1 写入失败: 模块拒绝 (异常码 %2)")
                         .arg(FieldLabel(result.refused->field))
                         .arg(result.exceptionCode);
        if (result.rateFollow == RateFollow::StillAtOldRate)
            parts << RateNotTakenMessage(result.newRate, result.oldRate);
        parts << JobListLines(result);
        ok = result.Ok();
    }
    // A line failure is reported after the other parts, for reads and writes alike.
    if (result.end == JobResult::End::LineFailed)
        parts << FailureText(result);
    if (result.end == JobResult::End::Stopped && kind == Kind::Reading)
        parts << QStringLiteral("已停止");
    emit Changed();
    emit JobEnded(parts.join(QStringLiteral("; ")), ok);
}

void CommissioningSession::TakeProfile(const std::vector<Setting>& settings) {
    profile_ = settings;
    marked_.clear();
    emit Changed();
}

std::vector<CommissionRow> CommissioningSession::Rows() const {
    // Computed afresh on each call from values, profile and the marked settings.
    return CommissionRows(values_, profile_, marked_);
}

// Runs when LiveReadings forgets; the profile and the stopped flag survive it.
void CommissioningSession::Forget() {
    values_.clear();
    asFound_.reset();
    asLeft_.clear();
    probe_.reset();
    written_.clear();
    marked_.clear();
    emit Changed();
}

void CommissioningSession::Drop(const std::vector<Field>& fields) {
    // Only the current values go; the as-found and as-left lists are left as they were.
    std::erase_if(values_, [&](const FieldUpdate& value) {
        return std::find(fields.begin(), fields.end(), value.field) != fields.end();
    });
    emit Changed();
}

void CommissioningSession::Take(const std::vector<FieldUpdate>& updates) {
    for (const FieldUpdate& update : updates)
        Merge(values_, update);
    emit Changed();
}

std::optional<CommissioningRecord>
CommissioningSession::Record(const QString& tag, const QString& note, const TrendModel& trend,
                             const std::vector<CheckResult>& checks) const {
    // A record needs as-found values first.
    if (!asFound_)
        return std::nullopt;
    CommissioningRecord record = CommissioningRecord::New();
    // Port and line rate are filled in only while the link still exists.
    if (link_) {
        record.port = QStringLiteral("COM%1").arg(link_->Port().Port());
        record.baud = link_->Port().LineRate();
    }
    record.tag = tag;
    record.note = note;
    PutJobValues(record, {*asFound_, written_, asLeft_, probe_});
    record.stopped = stopped_;
    // Only fields that have both a value and a trend series get a reading, in field-table order.
    for (const FieldFacts& facts : FieldTable()) {
        const auto value = ValueOf(facts.field, values_);
        if (const auto series = SeriesOf(facts.field); value && series)
            record.readings.push_back({RecordValueOf(*value), TrendStateOf(trend.Series(*series))});
    }
    record.ranges = RangeWarningsOf(values_);
    record.checks = checks;
    return record;
}
