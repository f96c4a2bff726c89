/*
 * Runs one commissioning pass over a line. Start reads every field and then a probe as found, and
 * writes, in order, only the profile settings the module does not already hold. It then reads
 * every field again as left, compares them with the profile and emits Finished with the JobResult.
 * Each step is a JobLine request whose callback starts the next one, and each callback first
 * checks through a QPointer that the job still exists. A refused, unconfirmed or lost write ends
 * the writing and puts the remaining settings in notWritten; Stop only sets a flag that the next
 * step honours.
 */
#include "CommissioningJob.h"

#include "ProfileCompare.h"
#include "RecordValues.h"
#include "RegisterMap.h"
#include "WrittenValues.h"

#include <QPointer>
#include <algorithm>

namespace {

using Kind = LinkOutcome::Kind;

// Later updates win: a field already present is overwritten in place and a new field is appended,
// so overlapping reads never add a second entry for a field.
void Merge(std::vector<FieldUpdate>& values, const std::vector<FieldUpdate>& updates) {
    for (const FieldUpdate& update : updates) {
        const auto found = std::find_if(values.begin(), values.end(), [&](const FieldUpdate& v) {
            return v.field == update.field;
        });
        if (found == values.end())
            values.push_back(update);
        else
            *found = update;
    }
}

} // namespace

// Built once, on the first call; every listed code must have a read request, since the lookup's
// result is dereferenced.
std::vector<ModbusRequest> EveryFieldReads() {
    // The fields a profile names first, then the readings; both channels in
    // one read where the module has one.
    static const std::vector<RequestCode> codes =
        ReadsCovering({RequestCode::ReadBothTypes, RequestCode::ReadBothOffsets,
                       RequestCode::ReadStation, RequestCode::ReadBaud, RequestCode::ReadBothTemps},
                      false);
    std::vector<ModbusRequest> reads;
    for (const RequestCode code : codes)
        reads.push_back(FindReadRequest(code)->request);
    return reads;
}

// A rate follow that never happened counts as fine, but StillAtOldRate makes the job not Ok even
// though writing went on after it.
bool JobResult::Ok() const {
    return end == End::Done && unconfirmed.empty() && mismatches.empty() &&
           rateFollow.value_or(RateFollow::AtNewRate) == RateFollow::AtNewRate;
}

// Everything that went out on the line, confirmed or not: two written, one unconfirmed and one
// refused give four settings, with the refused one last.
std::vector<Setting> JobResult::Sent() const {
    std::vector<Setting> sent = written;
    for (const UnconfirmedWrite& write : unconfirmed)
        sent.push_back(write.setting);
    if (refused)
        sent.push_back(*refused);
    return sent;
}

// The refused setting comes first; result_.notWritten never holds it, because next_ has already
// moved past it.
std::vector<Setting> JobResult::NotWritten() const {
    std::vector<Setting> all = notWritten;
    if (refused)
        all.insert(all.begin(), *refused);
    return all;
}

CommissioningJob::CommissioningJob(JobLine& line, std::vector<Setting> profile, QObject* parent)
    : QObject(parent), line_(line), profile_(std::move(profile)) {}

void CommissioningJob::Start() {
    result_ = {};
    next_ = 0;
    writing_.reset();
    stop_ = false;
    running_ = true;
    std::vector<Read> reads;
    for (const ModbusRequest& request : EveryFieldReads())
        reads.push_back({request, false});
    reads.push_back({ProbeRequest(), true});
    ReadAll(std::move(reads), result_.asFound, [this] {
        result_.found = true;
        // What the module holds already is not written again: its setting memory wears.
        toWrite_ = Differing(profile_, result_.asFound);
        // Settings already held are not written, but they are still checked in the as-left
        // comparison.
        for (const Setting& setting : profile_)
            if (Holds(setting, result_.asFound))
                result_.held.push_back(setting);
        WriteNext();
    });
}

void CommissioningJob::Stop() {
    stop_ = true;
}

// Reports the job as if it stopped now without ending it. A write in flight counts as unconfirmed
// with no answer, and settings not yet tried count as not written. Before the as-found read ends,
// the whole profile counts as not written.
JobResult CommissioningJob::SoFar() const {
    JobResult known = result_;
    known.end = JobResult::End::Stopped;
    if (!known.found) {
        known.notWritten = profile_;
        return known;
    }
    if (writing_)
        known.unconfirmed.push_back({*writing_, LinkOutcome::Kind::NoAnswer, {}});
    for (std::size_t i = next_; i < toWrite_.size(); ++i)
        known.notWritten.push_back(toWrite_[i]);
    return known;
}

// Sends the reads one at a time, each callback carrying the remaining list on, and calls next once
// all have answered.
void CommissioningJob::ReadAll(std::vector<Read> reads, std::vector<FieldUpdate>& into,
                               std::function<void()> next) {
    if (stop_) {
        // An as-left read cut short is no account of the module.
        if (&into == &result_.asLeft)
            result_.asLeft.clear();
        return Finish(JobResult::End::Stopped);
    }
    if (reads.empty())
        return next();
    const Read read = reads.front();
    reads.erase(reads.begin());
    // The line may call back after the job is destroyed; the QPointer turns such a callback into
    // nothing.
    const QPointer<CommissioningJob> self(this);
    line_.Ask(read.request, [self, read, reads = std::move(reads), &into, next = std::move(next)](
                                const LinkOutcome& outcome, const ByteArray& answer) mutable {
        if (!self)
            return;
        // A module that refuses the probe keeps its registers to itself.
        if (read.probe && outcome.kind == Kind::Refused)
            return self->ReadAll(std::move(reads), into, std::move(next));
        // Any other unanswered read, the probe included, ends the job as a line failure.
        if (!outcome.Answered())
            return self->LineFailed(read.request, outcome);
        if (read.probe)
            self->result_.probe = ProbeRegistersOf(answer);
        else
            Merge(into, outcome.values);
        self->ReadAll(std::move(reads), into, std::move(next));
    });
}

void CommissioningJob::WriteNext() {
    writing_.reset();
    if (next_ >= toWrite_.size())
        return ReadAsLeft();
    if (stop_) {
        NotWrittenFrom(next_);
        return Finish(JobResult::End::Stopped);
    }
    // next_ advances before the request goes out, so NotWrittenFrom(next_) never lists the setting
    // in flight.
    const Setting setting = toWrite_[next_++];
    writing_ = setting;
    const QPointer<CommissioningJob> self(this);
    line_.Ask(setting.request, [self, setting](const LinkOutcome& outcome, const ByteArray&) {
        if (self)
            self->Written(setting, outcome);
    });
}

// A plain setting that is confirmed moves straight on. Only a confirmed rate change falls through
// the switch and follows the module to its new rate.
void CommissioningJob::Written(const Setting& setting, const LinkOutcome& outcome) {
    switch (outcome.kind) {
    case Kind::Normal:
        result_.written.push_back(setting);
        if (setting.rate == 0)
            return WriteNext();
        break; // the module answers at its new rate from now on: follow it
    case Kind::Refused:
        // Nothing after it is written: a module that refused stays where it
        // was, reachable at the old rate.
        result_.refused = setting;
        result_.exceptionCode = outcome.exceptionCode;
        NotWrittenFrom(next_);
        writing_.reset();
        return ReadAsLeft();
    case Kind::PortLost:
        // Whether it reached the module, nobody can say now.
        result_.unconfirmed.push_back({setting, outcome, {}});
        NotWrittenFrom(next_);
        return LineFailed(setting.request, outcome);
    case Kind::NoAnswer:
    case Kind::OnlyEcho:
    case Kind::BadAnswer:
    case Kind::Unconfirmed:
    case Kind::SensorBreak:
        return Unconfirmed(setting, outcome);
    }
    // oldRate is read before FollowRate is asked to move the line.
    result_.newRate = setting.rate;
    result_.oldRate = line_.LineRate();
    const QPointer<CommissioningJob> self(this);
    line_.FollowRate(setting.rate, [self, setting](RateFollow how) {
        if (!self)
            return;
        self->result_.rateFollow = how;
        // In both of these cases the module answered, so writing goes on.
        if (how == RateFollow::AtNewRate || how == RateFollow::StillAtOldRate)
            return self->WriteNext();
        // Otherwise the rest are not written and the failure is charged to the baud read; a silent
        // module is recorded as NoAnswer, anything else as PortLost.
        LinkOutcome lost(how == RateFollow::Silent ? Kind::NoAnswer : Kind::PortLost);
        self->NotWrittenFrom(self->next_);
        self->LineFailed(FindReadRequest(RequestCode::ReadBaud)->request, lost);
    });
}

void CommissioningJob::Unconfirmed(const Setting& setting, const LinkOutcome& outcome) {
    // Nothing after it is written: a line that garbles one confirmation may
    // garble the next write, and the new rate above all must not follow.
    NotWrittenFrom(next_);
    if (setting.rate == 0)
        return ReadBack(setting, outcome);
    // The module may have taken the new rate: it is looked for there first.
    const QPointer<CommissioningJob> self(this);
    line_.FollowRate(setting.rate, [self, setting, outcome](RateFollow how) {
        if (!self)
            return;
        if (how == RateFollow::AtNewRate || how == RateFollow::StillAtOldRate)
            return self->ReadBack(setting, outcome);
        self->result_.unconfirmed.push_back({setting, outcome, {}});
        LinkOutcome lost(how == RateFollow::Silent ? Kind::NoAnswer : Kind::PortLost);
        self->LineFailed(FindReadRequest(RequestCode::ReadBaud)->request, lost);
    });
}

// The write stays in unconfirmed even when the read-back shows it held; the values read back are
// stored with it, and then the as-left read follows.
void CommissioningJob::ReadBack(const Setting& setting, const LinkOutcome& outcome) {
    const ReadRequest* read = ReadBackOf(setting.request);
    if (!read) { // every write of the table has one; a write without cannot be checked
        result_.unconfirmed.push_back({setting, outcome, {}});
        return ReadAsLeft();
    }
    const QPointer<CommissioningJob> self(this);
    line_.Ask(read->request,
              [self, setting, outcome, read](const LinkOutcome& heldOutcome, const ByteArray&) {
                  if (!self)
                      return;
                  if (!heldOutcome.Answered()) {
                      self->result_.unconfirmed.push_back({setting, outcome, {}});
                      return self->LineFailed(read->request, heldOutcome);
                  }
                  self->result_.unconfirmed.push_back({setting, outcome, heldOutcome.values});
                  self->ReadAsLeft();
              });
}

void CommissioningJob::ReadAsLeft() {
    writing_.reset();
    if (stop_)
        return Finish(JobResult::End::Stopped);
    // Nothing was sent: the module is as it was found.
    if (result_.Sent().empty()) {
        result_.asLeft = result_.asFound;
        return Finish(result_.refused ? JobResult::End::Refused : JobResult::End::Done);
    }
    std::vector<Read> reads;
    for (const ModbusRequest& request : EveryFieldReads())
        reads.push_back({request, false});
    ReadAll(std::move(reads), result_.asLeft, [this] {
        // What was written, refused or left alone is compared with what reads back.
        for (const Setting& setting : profile_) {
            // A refused setting is always a mismatch, whatever reads back. A setting never tried
            // is skipped. Every other profile setting, whether written or already held, must read
            // back as expected.
            const bool refused = result_.refused && result_.refused->field == setting.field;
            const bool notWritten =
                std::any_of(result_.notWritten.begin(), result_.notWritten.end(),
                            [&](const Setting& s) { return s.field == setting.field; });
            if (notWritten && !refused)
                continue;
            const std::optional<FieldUpdate> got = ValueOf(setting.field, result_.asLeft);
            if (got && got->value == setting.expected && !refused)
                continue;
            result_.mismatches.push_back({setting, got, refused});
        }
        Finish(result_.refused ? JobResult::End::Refused : JobResult::End::Done);
    });
}

// A Stop requested before the failure turns it into Stopped, but the failing request and its
// outcome are kept either way.
void CommissioningJob::LineFailed(const ModbusRequest& request, const LinkOutcome& outcome) {
    result_.failedRequest = request;
    result_.failure = outcome;
    Finish(stop_ ? JobResult::End::Stopped : JobResult::End::LineFailed);
}

// Moving next_ to the end makes a repeat call add nothing. For example, with four settings to
// write and the second refused, next_ is 2, so the last two are listed.
void CommissioningJob::NotWrittenFrom(std::size_t index) {
    for (std::size_t i = index; i < toWrite_.size(); ++i)
        result_.notWritten.push_back(toWrite_[i]);
    next_ = toWrite_.size();
}

// Only the first call after Start emits Finished; any later call is ignored.
void CommissioningJob::Finish(JobResult::End end) {
    if (!running_)
        return;
    running_ = false;
    // Ended before the module was read: none of the profile went out.
    if (!result_.found)
        result_.notWritten = profile_;
    writing_.reset();
    result_.end = end;
    emit Finished(result_);
}

// The record stores everything sent, so unconfirmed and refused settings appear in it alongside
// the confirmed writes.
void PutJobResult(CommissioningRecord& record, const JobResult& result) {
    PutJobValues(record, {result.asFound, result.Sent(), result.asLeft, result.probe});
    record.stopped = result.end == JobResult::End::Stopped;
}
