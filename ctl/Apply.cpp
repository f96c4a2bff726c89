#include "CtlSession.h"

#include "CommissioningJob.h"
#include "EngineJobLine.h"
#include "ExitCode.h"
#include "JobText.h"
#include "LinkStatus.h"
#include "PortMessages.h"
#include "Profile.h"
#include "ProfileCompare.h"
#include "RecordLines.h"
#include "SettingNotes.h"
#include "StopSignals.h"
#include "cComm.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QJsonObject>
#include <algorithm>
#include <cstdlib>

namespace {

QJsonArray SettingKeys(const std::vector<Setting>& settings) {
    QJsonArray keys;
    for (const Setting& setting : settings)
        keys.append(FieldKey(setting.field));
    return keys;
}

// How often --each asks whether a module is on the line.
constexpr int kBenchProbeMs = 300;

} // namespace

int CtlSession::Apply(const QString& profile) {
    if (!QFileInfo(profile).isFile()) {
        out_.Message(QStringLiteral("无法读取配置文件 %1").arg(profile));
        return ExitCode::kUsage;
    }
    const CheckedProfile checked = CheckProfile(profile);
    if (!checked.error.isEmpty()) {
        out_.Message(checked.error);
        return ExitCode::kUsage;
    }
    QStringList notes;
    for (std::size_t i = 0; i < checked.settings.size(); ++i) {
        if (!PortCanFollow(checked.settings[i]))
            return ExitCode::kPortError;
        notes << SettingNotes(checked.settings[i], checked.entries[i].value,
                              checked.entries[i].key);
    }
    // A store address refused is refused before the module is touched.
    if (!options_.noRecord) {
        if (const int exit = OpenStore())
            return exit;
    }
    const std::vector<Setting>& settings = checked.settings;
    for (const QString& note : std::as_const(notes))
        out_.Message(note);
    // From here on a stop lets the write on the line finish, and says what was done.
    StopSignals::Install();
    if (options_.each)
        return ApplyEach(settings);
    if (const int exit = OpenLine(options_.baud))
        return exit;
    const JobResult result = RunJob(0, settings);
    // The module's line first: the record's store may wait for a server.
    const std::optional<CommissioningRecord> record = RecordFor(0, result);
    // A module never read has no values to show: the failure is all there is.
    if (!result.found && result.end == JobResult::End::LineFailed)
        TellFailure(result);
    else
        ReportModule(0, result, IdentityJson(record));
    const bool storeFailed = !StoreRecord(0, record);
    const int exit = ExitOf(result);
    return exit == ExitCode::kSuccess && storeFailed ? ExitCode::kNotRecorded : exit;
}

JobResult CtlSession::RunJob(int number, const std::vector<Setting>& settings) {
    EngineJobLine line(*line_, port_, rate_);
    CommissioningJob job(line, settings);
    JobResult result;
    bool finished = false;
    QEventLoop loop;
    QObject::connect(&job, &CommissioningJob::Finished, &loop, [&](const JobResult& done) {
        result = done;
        finished = true;
        loop.quit();
    });
    QObject watch;
    StopSignals::Notify(&watch, [&, number](int count) {
        if (count == 1) {
            out_.Message(QStringLiteral("收到停止信号: 当前请求结束后停止, 不再写入"));
            job.Stop();
            return;
        }
        // A second stop ends the tool now; what is known is said first. The
        // write on the line, if any, may or may not have reached the module.
        ReportModule(number, job.SoFar(), QJsonValue::Null);
        StopSignals::Done();
        std::_Exit(ExitCode::kStopped);
    });
    if (StopSignals::Pending())
        job.Stop();
    job.Start();
    if (!finished)
        loop.exec();
    rate_ = line.LineRate();
    return result;
}

int CtlSession::ExitOf(const JobResult& result) const {
    switch (result.end) {
    case JobResult::End::Stopped:
        return ExitCode::kStopped;
    case JobResult::End::LineFailed:
        if (result.failure.kind == LinkOutcome::Kind::PortLost)
            return ExitCode::kPortError;
        // A module already written to is the module's failure; one not
        // reached is the line's.
        return result.Sent().empty() && result.rateFollow == std::nullopt
                   ? ExitCode::kNoAnswer
                   : ExitCode::kRefusedOrMismatch;
    case JobResult::End::Refused:
        return ExitCode::kRefusedOrMismatch;
    case JobResult::End::Done:
        break;
    }
    return result.Ok() ? ExitCode::kSuccess : ExitCode::kRefusedOrMismatch;
}

void CtlSession::TellFailure(const JobResult& result) {
    if (result.end == JobResult::End::Refused && result.refused)
        out_.Message(QStringLiteral("模块拒绝写入%1 (异常码 %2)")
                         .arg(FieldLabel(result.refused->field))
                         .arg(result.exceptionCode));
    if (result.rateFollow == RateFollow::StillAtOldRate)
        out_.Message(RateNotTakenMessage(result.newRate, result.oldRate));
    if (result.end != JobResult::End::LineFailed)
        return;
    if (result.failure.kind == LinkOutcome::Kind::PortLost)
        out_.Message(PortLostMessage(port_line_->LastError()));
    else if (result.failure.kind == LinkOutcome::Kind::BadAnswer)
        out_.Message(QStringLiteral("应答有误: %1 (%2)").arg(FaultText(result.failure), Where()));
    else
        out_.Message(QStringLiteral("通讯超时: 模块无应答 (%1)").arg(Where()));
}

void CtlSession::ReportModule(int number, const JobResult& result, const QJsonValue& record) {
    TellFailure(result);
    if (!result.held.empty())
        out_.Message(QStringLiteral("未改动: ") + SettingsText(result.held, result.asFound));
    const bool ok = ExitOf(result) == ExitCode::kSuccess;
    // The settings as they read back; the readings go to the record.
    std::vector<FieldUpdate> values;
    std::copy_if(result.asLeft.begin(), result.asLeft.end(), std::back_inserter(values),
                 [](const FieldUpdate& value) { return FactsOf(value.field).writable; });
    if (out_.Json()) {
        QJsonArray mismatches;
        for (const Mismatch& mismatch : result.mismatches)
            mismatches.append(
                QJsonObject{{QStringLiteral("key"), FieldKey(mismatch.setting.field)},
                            {QStringLiteral("expected"), mismatch.setting.ExpectedText()},
                            {QStringLiteral("read_back"),
                             mismatch.readBack ? JsonOf(*mismatch.readBack) : QJsonValue()},
                            {QStringLiteral("refused"), mismatch.refused}});
        QJsonArray unconfirmed;
        for (const UnconfirmedWrite& write : result.unconfirmed)
            unconfirmed.append(QJsonObject{
                {QStringLiteral("key"), FieldKey(write.setting.field)},
                {QStringLiteral("expected"), write.setting.ExpectedText()},
                {QStringLiteral("read_back"),
                 write.holds.empty() ? QJsonValue() : QJsonValue(JsonObjectOf(write.holds))}});
        QJsonObject object{{QStringLiteral("ok"), ok},
                           {QStringLiteral("values"), JsonObjectOf(values)},
                           {QStringLiteral("mismatches"), mismatches},
                           {QStringLiteral("written"), SettingKeys(result.written)},
                           {QStringLiteral("held"), SettingKeys(result.held)}};
        if (!result.unconfirmed.empty())
            object.insert(QStringLiteral("unconfirmed"), unconfirmed);
        if (!result.NotWritten().empty())
            object.insert(QStringLiteral("not_written"), SettingKeys(result.NotWritten()));
        if (result.end == JobResult::End::Stopped)
            object.insert(QStringLiteral("stopped"), true);
        if (number > 0)
            object.insert(QStringLiteral("module"), number);
        if (!options_.noRecord)
            object.insert(QStringLiteral("record"), record);
        out_.Object(object);
        return;
    }
    QStringList lines;
    for (const Mismatch& mismatch : result.mismatches)
        lines << MismatchText(mismatch);
    lines << JobListLines(result);
    if (number == 0) // one module: each on its own line
        for (const QString& line : std::as_const(lines))
            out_.Line(line);
    QStringList parts;
    if (number > 0)
        parts << QStringLiteral("模块 %1:").arg(number);
    for (const FieldUpdate& value : values)
        parts << QStringLiteral("%1=%2").arg(FieldLabel(value.field), FieldText(value));
    if (number > 0 && !lines.isEmpty())
        parts << QStringLiteral("[%1]").arg(lines.join(QStringLiteral("; ")));
    if (record.isString())
        parts << QStringLiteral("记录=%1").arg(record.toString());
    parts << (result.end == JobResult::End::Stopped ? QStringLiteral("STOPPED")
              : ok                                  ? QStringLiteral("OK")
                                                    : QStringLiteral("FAILED"));
    out_.Line(parts.join(u' '));
}

bool CtlSession::ModuleAnswers() {
    // The port may have gone with the module (a USB adapter on the tray);
    // then nothing answers until it is back.
    if ((!line_ || !port_line_->PortOpen() || rate_ != options_.baud) &&
        OpenLine(options_.baud, true))
        return false;
    return Exchange(FindReadRequest(RequestCode::ReadStation)->request).outcome.kind ==
           LinkOutcome::Kind::Normal;
}

CtlSession::BenchWait CtlSession::WaitForModule(bool present) {
    // Input is looked at before every probe, the first included: the end of
    // input stops the bench even when the next module is already on.
    for (int waitMs = 0;; waitMs = kBenchProbeMs) {
        switch (StopSignals::Wait(waitMs, true)) {
        case StopSignals::Wake::Line:
            return BenchWait::Enter;
        case StopSignals::Wake::EndOfInput:
        case StopSignals::Wake::Stop:
            return BenchWait::Stop;
        case StopSignals::Wake::Timeout:
            break;
        }
        if (ModuleAnswers() == present)
            return BenchWait::Changed;
    }
}

int CtlSession::ApplyEach(const std::vector<Setting>& settings) {
    if (!library_) {
        if (const int exit = ChoosePort())
            return exit;
    }
    out_.Message(
        QStringLiteral("等待模块 (%1); 按回车立即开始, Ctrl+C 或输入结束时停止").arg(Where()));
    int count = 0;
    bool allOk = true;
    bool allRecorded = true;
    bool stopped = false;
    if (WaitForModule(true) == BenchWait::Stop)
        return ExitCode::kSuccess;
    for (;;) {
        ++count;
        JobResult result;
        if (const int exit = OpenLine(options_.baud); exit == ExitCode::kSuccess) {
            result = RunJob(count, settings);
        } else {
            result.end = JobResult::End::LineFailed;
            result.failure = LinkOutcome(LinkOutcome::Kind::PortLost);
        }
        const std::optional<CommissioningRecord> record = RecordFor(count, result);
        ReportModule(count, result, IdentityJson(record));
        const bool storeFailed = !StoreRecord(count, record);
        allOk = allOk && ExitOf(result) == ExitCode::kSuccess;
        allRecorded = allRecorded && !storeFailed;
        // A stop in the middle of a module ends the bench there; one while
        // its record was sent, after it.
        stopped = result.end == JobResult::End::Stopped;
        if (stopped || StopSignals::Pending())
            break;
        out_.Message(QStringLiteral("请换下一个模块"));
        // Taken off the line, then the next one answers; Enter skips both.
        BenchWait wait = WaitForModule(false);
        if (wait == BenchWait::Changed)
            wait = WaitForModule(true);
        if (wait == BenchWait::Stop)
            break;
    }
    if (stopped)
        return ExitCode::kStopped;
    if (!allOk)
        return ExitCode::kRefusedOrMismatch;
    return allRecorded ? ExitCode::kSuccess : ExitCode::kNotRecorded;
}
