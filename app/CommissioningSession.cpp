#include "CommissioningSession.h"

#include "AutoFind.h"
#include "FieldFeed.h"
#include "LiveReadings.h"
#include "ModuleLink.h"
#include "ProfileCompare.h"
#include "RecordValues.h"
#include "RequestCycle.h"
#include "RequestRun.h"
#include "TrendModel.h"
#include "cComm.h"

#include <QStringList>
#include <algorithm>

namespace {

const QString kRegistersLabel = QStringLiteral("寄存器 0000-0004");

bool Answered(const LinkOutcome& outcome) {
    return outcome.kind == LinkOutcome::Kind::Normal ||
           outcome.kind == LinkOutcome::Kind::SensorBreak;
}

// Puts `update` in place of the field's earlier value.
void Merge(std::vector<FieldUpdate>& values, const FieldUpdate& update) {
    const auto found = std::find_if(values.begin(), values.end(),
                                    [&](const FieldUpdate& v) { return v.field == update.field; });
    if (found == values.end())
        values.push_back(update);
    else
        *found = update;
}

void Merge(std::vector<Setting>& settings, const Setting& setting) {
    const auto found = std::find_if(settings.begin(), settings.end(),
                                    [&](const Setting& s) { return s.field == setting.field; });
    if (found == settings.end())
        settings.push_back(setting);
    else
        *found = setting;
}

QString LabelsOf(const ReadRequest& read) {
    QStringList labels;
    for (const FieldSlot& slot : read.fills)
        labels << FieldLabel(slot.field);
    return labels.join(QStringLiteral(", "));
}

} // namespace

CommissioningSession::CommissioningSession(ModuleLink& link, LiveReadings& readings,
                                           QObject* parent)
    : QObject(parent), link_(&link), run_(new RequestRun(link.Queue(), this)) {
    connect(run_, &RequestRun::Ended, this, &CommissioningSession::StepEnded);
    connect(run_, &RequestRun::Dropped, this,
            [this] { End(QStringLiteral("串口已关闭, 操作中止"), false); });
    connect(&readings, &LiveReadings::Updated, this, &CommissioningSession::Take);
    connect(&readings, &LiveReadings::Forgotten, this, &CommissioningSession::Forget);
    connect(&readings, &LiveReadings::Dropped, this, &CommissioningSession::Drop);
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
        link_->Cycle().TellPortClosed();
        return false;
    }
    return !Busy();
}

void CommissioningSession::ReadSteps(std::deque<Step>& steps) const {
    // Both channels in one read where the module has one.
    static const std::vector<RequestCode> reads = ReadsCovering(
        {RequestCode::ReadBothTemps, RequestCode::ReadBothTypes, RequestCode::ReadBothOffsets},
        false);
    for (const RequestCode code : reads)
        steps.push_back({code, FindReadRequest(code)->request, std::nullopt});
}

void CommissioningSession::ReadAll() {
    if (!CanSend())
        return;
    std::deque<Step> steps;
    ReadSteps(steps);
    steps.push_back({RequestCode::Write, ProbeRequest(), std::nullopt});
    Start(Job::Reading, std::move(steps));
}

void CommissioningSession::WriteDiffering() {
    if (Busy())
        return;
    if (profile_.empty())
        return End(QStringLiteral("请先载入配置"), false);
    if (!asFound_)
        return End(QStringLiteral("请先读取全部"), false);
    if (!CanSend())
        return;
    const std::vector<Setting> differing = Differing(profile_, values_);
    unchanged_ = static_cast<int>(profile_.size() - differing.size());
    confirmed_ = 0;
    notSent_ = 0;
    sent_.clear();
    stopped_.clear();
    readFailure_.clear();
    if (differing.empty())
        return End(WriteCountText(0, unchanged_), true);
    std::deque<Step> steps;
    for (const Setting& setting : differing)
        steps.push_back({RequestCode::Write, setting.request, setting});
    ReadSteps(steps);
    Start(Job::Writing, std::move(steps));
}

void CommissioningSession::TakeProfile(const std::vector<Setting>& settings) {
    profile_ = settings;
    marked_.clear();
    emit Changed();
}

std::vector<CommissionRow> CommissioningSession::Rows() const {
    return CommissionRows(values_, profile_, marked_);
}

void CommissioningSession::Start(Job job, std::deque<Step> steps) {
    job_ = job;
    steps_ = std::move(steps);
    gathered_.clear();
    gatheredProbe_.reset();
    SendNext();
}

void CommissioningSession::SendNext() {
    if (steps_.empty())
        return job_ == Job::Reading ? ReadEnded() : WriteEnded();
    run_->Send(steps_.front().code, steps_.front().request);
}

void CommissioningSession::StepEnded(const QueuedRequest&, const LinkOutcome& outcome) {
    if (job_ == Job::None || steps_.empty())
        return;
    const Step step = steps_.front();
    steps_.pop_front();
    if (step.setting) {
        const Setting& setting = *step.setting;
        sent_.push_back(setting);
        Merge(written_, setting);
        if (outcome.kind == LinkOutcome::Kind::Normal) {
            ++confirmed_;
            return SendNext();
        }
        // Nothing after it is written: a module that failed stays where it
        // was, reachable at the old rate.
        stopped_ =
            QStringLiteral("%1 写入失败: %2").arg(FieldLabel(setting.field), OutcomeText(outcome));
        while (!steps_.empty() && steps_.front().setting) {
            steps_.pop_front();
            ++notSent_;
        }
        // Only a module that answered its refusal is worth reading back.
        if (outcome.kind != LinkOutcome::Kind::Refused)
            return WriteEnded();
        return SendNext();
    }
    const ReadRequest* read = FindReadRequest(step.code);
    if (!Answered(outcome)) {
        const QString what = read ? LabelsOf(*read) : kRegistersLabel;
        const QString failed = QStringLiteral("读取失败: %1: %2").arg(what, OutcomeText(outcome));
        if (job_ == Job::Writing) {
            readFailure_ = failed;
            steps_.clear();
            return WriteEnded();
        }
        return End(failed, false);
    }
    if (read)
        for (const FieldUpdate& value : outcome.values)
            Merge(gathered_, value);
    else
        // The queue decodes by request code; these words nobody decodes, so
        // they are taken as the answer frame the cycle fetched.
        gatheredProbe_ = ProbeRegistersOf(link_->Cycle().arrRecv);
    SendNext();
}

void CommissioningSession::ReadEnded() {
    asLeft_ = gathered_;
    if (!asFound_)
        asFound_ = gathered_;
    probe_ = gatheredProbe_;
    End(QStringLiteral("已读取全部"), true);
}

void CommissioningSession::WriteEnded() {
    // A complete read-back judges what was sent; without one nothing is marked.
    const bool readBack = steps_.empty() && readFailure_.isEmpty();
    if (readBack) {
        asLeft_ = gathered_;
        marked_ = sent_;
    }
    QStringList parts{WriteCountText(confirmed_, unchanged_)};
    QStringList disagree;
    if (readBack)
        for (const Setting& setting : sent_)
            if (!Holds(setting, gathered_))
                disagree << FieldLabel(setting.field);
    if (!disagree.isEmpty())
        parts << QStringLiteral("不一致: %1").arg(disagree.join(QStringLiteral(", ")));
    if (!stopped_.isEmpty())
        parts << stopped_;
    if (notSent_ > 0)
        parts << QStringLiteral("未写入 %1 项").arg(notSent_);
    if (!readBack)
        parts << (readFailure_.isEmpty() ? QStringLiteral("未读回") : readFailure_);
    End(parts.join(QStringLiteral("; ")), readBack && disagree.isEmpty() && stopped_.isEmpty());
}

void CommissioningSession::End(const QString& summary, bool ok) {
    job_ = Job::None;
    steps_.clear();
    emit Changed();
    emit JobEnded(summary, ok);
}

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
    if (!asFound_)
        return std::nullopt;
    CommissioningRecord record = CommissioningRecord::New();
    if (link_) {
        record.port = QStringLiteral("COM%1").arg(link_->Port().Port());
        record.baud = link_->Port().LineRate();
    }
    record.tag = tag;
    record.note = note;
    PutJobValues(record, {*asFound_, written_, asLeft_, probe_});
    for (const FieldFacts& facts : FieldTable()) {
        const auto value = ValueOf(facts.field, values_);
        if (const auto series = SeriesOf(facts.field); value && series)
            record.readings.push_back({RecordValueOf(*value), TrendStateOf(trend.Series(*series))});
    }
    record.ranges = RangeWarningsOf(values_);
    record.checks = checks;
    return record;
}
