#pragma once

#include "ByteArray.h"
#include "CommissioningRecord.h"
#include "JobLine.h"
#include "LinkOutcome.h"
#include "ModbusRequest.h"
#include "ModuleFields.h"
#include "Setting.h"

#include <QObject>
#include <functional>
#include <optional>
#include <vector>

// A write the module did not confirm as sent, and what it holds, read back
// at once (empty when the read-back got no answer either).
struct UnconfirmedWrite {
    Setting setting;
    LinkOutcome outcome;
    std::vector<FieldUpdate> holds;
};

// A setting of the profile whose field does not read back as it asks.
struct Mismatch {
    Setting setting;
    std::optional<FieldUpdate> readBack; // none when the field was not read
    bool refused = false;                // the module refused its write
};

// How a commissioning job went: three lists (written, unconfirmed, not
// written) and what the module held before and after.
struct JobResult {
    enum class End {
        Done,       // as found, every write tried, as left read
        Refused,    // the module refused a write: nothing after it was written
        LineFailed, // the module stopped answering (or the port went)
        Stopped,    // a stop was asked for (a signal, the window closed)
    };
    End end = End::Done;
    bool found = false; // the module was read as found
    std::vector<FieldUpdate> asFound;
    std::optional<ProbeRegisters> probe;
    std::vector<Setting> held;    // the module held the value already: left alone
    std::vector<Setting> written; // confirmed as sent
    std::vector<UnconfirmedWrite> unconfirmed;
    std::vector<Setting> notWritten;  // never sent
    std::optional<Setting> refused;   // End::Refused: the write the module refused
    int exceptionCode = 0;            // its exception
    std::vector<FieldUpdate> asLeft;  // empty when not read
    std::vector<Mismatch> mismatches; // against as left, when it was read
    // LineFailed: the request that got no usable answer and how it ended.
    std::optional<ModbusRequest> failedRequest;
    LinkOutcome failure{LinkOutcome::Kind::NoAnswer};
    // The module confirmed a new rate: where it answered after it.
    std::optional<RateFollow> rateFollow;
    int newRate = 0;
    int oldRate = 0;

    // Every write confirmed or held, and everything read back as asked.
    bool Ok() const;
    // Every setting sent, in order, for a record: confirmed, unconfirmed and refused.
    std::vector<Setting> Sent() const;
    // What the module was not made to hold: the write it refused, then those never sent.
    std::vector<Setting> NotWritten() const;
};

// The one commissioning job, which the window's "配置与记录" and `qx57ctl
// apply` both drive:
//  1. read everything as found (every field and the probe's registers);
//  2. write only the values that differ, the baud rate last;
//  3. stop at the first refusal, or at the first write not confirmed;
//  4. read back the write the module did not confirm, at once;
//  5. read everything as left;
//  6. keep the record (RecordOf), which the front end stores.
// A stop (Stop()) lets the request on the line finish: no write after it
// goes out, an unconfirmed one is still read back, and the lists stay true.
class CommissioningJob : public QObject {
    Q_OBJECT
public:
    // `profile` in the order it is written (the baud rate last); an empty
    // one only reads the module.
    CommissioningJob(JobLine& line, std::vector<Setting> profile, QObject* parent = nullptr);

    void Start();
    // No further write goes out; the job ends as soon as what is on the line
    // is done and an unconfirmed write is read back.
    void Stop();
    bool Running() const { return running_; }
    bool StopAsked() const { return stop_; }
    // The job as if it ended now, stopped: what a second signal prints. The
    // write on the line, if one is, may or may not have reached the module.
    JobResult SoFar() const;

signals:
    void Finished(const JobResult& result);

private:
    struct Read {
        ModbusRequest request;
        bool probe = false;
    };
    // Reads `reads` in order into `into`, then `next`; a read that fails ends the job.
    void ReadAll(std::vector<Read> reads, std::vector<FieldUpdate>& into,
                 std::function<void()> next);
    void WriteNext();
    void Written(const Setting& setting, const LinkOutcome& outcome);
    void Unconfirmed(const Setting& setting, const LinkOutcome& outcome);
    void ReadBack(const Setting& setting, const LinkOutcome& outcome);
    void ReadAsLeft();
    void LineFailed(const ModbusRequest& request, const LinkOutcome& outcome);
    void NotWrittenFrom(std::size_t index);
    void Finish(JobResult::End end);

    JobLine& line_;
    std::vector<Setting> profile_;
    std::vector<Setting> toWrite_;
    std::size_t next_ = 0;
    std::optional<Setting> writing_;
    JobResult result_;
    bool running_ = false;
    bool stop_ = false;
};

// The reads that take every field of the module once, in the order a
// job reads them, the probe's registers last.
std::vector<ModbusRequest> EveryFieldReads();

// The job's outcome as a commissioning record: its values, and the readings,
// range warnings and checks the caller adds. Stopped jobs are marked so.
void PutJobResult(CommissioningRecord& record, const JobResult& result);
