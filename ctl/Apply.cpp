#include "CtlSession.h"

#include "ExitCode.h"
#include "FrameCodec.h"
#include "Profile.h"
#include "ProfileCompare.h"
#include "RecordLines.h"
#include "ReplyDecoder.h"
#include "SettingNotes.h"
#include "StopSignals.h"
#include "cComm.h"

#include <QFileInfo>
#include <QJsonObject>
#include <algorithm>
#include <map>

namespace {

// Every field of the table, the ones a profile can name first, in the
// order apply shows them: read before the writes and after.
const std::vector<RequestCode>& EveryField() {
    static const std::vector<RequestCode> reads =
        ReadsCovering({RequestCode::ReadBothTypes, RequestCode::ReadBothOffsets,
                       RequestCode::ReadStation, RequestCode::ReadBaud},
                      false);
    return reads;
}

QString FieldLabels(const std::vector<Field>& fields) {
    QStringList labels;
    for (const Field field : fields)
        labels << FieldLabel(field);
    return labels.isEmpty() ? QStringLiteral("无") : labels.join(QStringLiteral(", "));
}

// "通道1类型=K, 站地址=1": the fields with their values among `values`.
QString FieldValuesText(const std::vector<Field>& fields, const std::vector<FieldUpdate>& values) {
    QStringList texts;
    for (const Field field : fields)
        texts << QStringLiteral("%1=%2").arg(FieldLabel(field), FieldText(*ValueOf(field, values)));
    return texts.join(QStringLiteral(", "));
}

QJsonArray FieldKeys(const std::vector<Field>& fields) {
    QJsonArray keys;
    for (const Field field : fields)
        keys.append(FieldKey(field));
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
    if (options_.each)
        return ApplyEach(settings);
    if (const int exit = OpenLine(options_.baud))
        return exit;
    const ApplyResult result = ApplyOnce(settings);
    // The module's line first: the record's store may wait for a server.
    const std::optional<CommissioningRecord> record = RecordFor(0, result);
    if (result.exit == ExitCode::kSuccess || result.exit == ExitCode::kRefusedOrMismatch ||
        !result.notWritten.empty())
        ReportModule(0, result, IdentityJson(record));
    const bool storeFailed = !StoreRecord(0, record);
    return result.exit == ExitCode::kSuccess && storeFailed ? ExitCode::kNotRecorded : result.exit;
}

int CtlSession::ReadEveryField(std::vector<FieldUpdate>& values) {
    values.clear();
    for (const RequestCode code : EveryField()) {
        int exit = 0;
        const auto read = ReadRequestValues(code, exit);
        if (!read)
            return exit;
        values.insert(values.end(), read->begin(), read->end());
    }
    return ExitCode::kSuccess;
}

std::optional<ProbeRegisters> CtlSession::ReadProbe(int& exit) {
    const ModbusRequest probe = ProbeRequest();
    const LineAnswer answer = Exchange(probe);
    if (answer.outcome.kind == LinkOutcome::Kind::Refused)
        return std::nullopt;
    const std::vector<std::uint16_t> words = ReplyWords(answer.frame, probe.count);
    if (answer.outcome.kind != LinkOutcome::Kind::Normal ||
        words.size() != ProbeRegisters().size()) {
        exit = Failed(answer);
        return std::nullopt;
    }
    ProbeRegisters registers{};
    std::copy(words.begin(), words.end(), registers.begin());
    return registers;
}

CtlSession::ApplyResult CtlSession::ApplyOnce(const std::vector<Setting>& profile) {
    ApplyResult result;
    // As found: every field, and the probe's registers as the module sent them.
    if ((result.exit = ReadEveryField(result.asFound)))
        return result;
    int probeExit = 0;
    result.probe = ReadProbe(probeExit);
    if ((result.exit = probeExit))
        return result;
    result.found = true;
    // What the module holds already is not written again: its setting memory wears.
    const std::vector<Setting> settings = Differing(profile, result.asFound);
    for (const Setting& setting : profile)
        if (Holds(setting, result.asFound))
            result.held.push_back(setting.field);
    if (!result.held.empty())
        out_.Message(QStringLiteral("未改动: ") + FieldValuesText(result.held, result.asFound));
    // Writes in order and stops at the first the module refuses or does not
    // confirm: what follows, the new rate above all, is never written, so a
    // module that failed stays where it was, reachable at the old rate.
    std::size_t done = 0;
    int stop = ExitCode::kSuccess;
    for (; done < settings.size(); ++done) {
        const Setting& setting = settings[done];
        result.sent.push_back(setting);
        if ((stop = Write(setting.request, FieldLabel(setting.field))))
            break;
        result.written.push_back(setting.field);
        // The module answers at its new rate from now on.
        if (setting.rate != 0 && (result.exit = FollowRate(setting.rate)))
            return result;
    }
    const Setting* refused = nullptr;
    if (stop) {
        for (std::size_t i = done; i < settings.size(); ++i)
            result.notWritten.push_back(settings[i].field);
        // A lost port is the port's failure; any other stop is the module's.
        result.exit = stop == ExitCode::kPortError ? stop : ExitCode::kRefusedOrMismatch;
        // Only a module that answered its refusal is worth reading back.
        if (stop != ExitCode::kRefusedOrMismatch)
            return result;
        refused = &settings[done];
    }
    if (const int exit = ReadEveryField(result.asLeft)) {
        if (!stop)
            result.exit = exit;
        return result;
    }
    // What was written, what was refused and what was left alone is compared
    // with what reads back.
    for (const Setting& setting : profile) {
        const bool wasRefused = refused && setting.field == refused->field;
        if (!wasRefused && std::find(result.notWritten.begin(), result.notWritten.end(),
                                     setting.field) != result.notWritten.end())
            continue;
        const FieldUpdate got = *ValueOf(setting.field, result.asLeft);
        if (got.value == setting.expected && !wasRefused)
            continue;
        result.mismatches << QStringLiteral("不符: %1 应为 %2, 读回 %3%4")
                                 .arg(FieldLabel(setting.field), setting.ExpectedText(),
                                      FieldText(got),
                                      wasRefused ? QStringLiteral(" (模块拒绝写入)") : QString());
        result.mismatchObjects.append(
            QJsonObject{{QStringLiteral("key"), FieldKey(setting.field)},
                        {QStringLiteral("expected"), setting.ExpectedText()},
                        {QStringLiteral("read_back"), JsonOf(got)},
                        {QStringLiteral("refused"), wasRefused}});
    }
    if (!stop)
        result.exit =
            result.mismatches.isEmpty() ? ExitCode::kSuccess : ExitCode::kRefusedOrMismatch;
    return result;
}

void CtlSession::ReportModule(int number, const ApplyResult& result, const QJsonValue& record) {
    const bool ok = result.exit == ExitCode::kSuccess;
    // The settings as they read back; the readings go to the record.
    std::vector<FieldUpdate> values;
    std::copy_if(result.asLeft.begin(), result.asLeft.end(), std::back_inserter(values),
                 [](const FieldUpdate& value) { return FactsOf(value.field).writable; });
    if (out_.Json()) {
        QJsonObject object{{QStringLiteral("ok"), ok},
                           {QStringLiteral("values"), JsonObjectOf(values)},
                           {QStringLiteral("mismatches"), result.mismatchObjects},
                           {QStringLiteral("written"), FieldKeys(result.written)},
                           {QStringLiteral("held"), FieldKeys(result.held)}};
        if (!result.notWritten.empty())
            object.insert(QStringLiteral("not_written"), FieldKeys(result.notWritten));
        if (number > 0)
            object.insert(QStringLiteral("module"), number);
        if (!options_.noRecord)
            object.insert(QStringLiteral("record"), record);
        out_.Object(object);
        return;
    }
    QStringList stopped;
    if (!result.notWritten.empty())
        stopped << QStringLiteral("已写入: %1").arg(FieldLabels(result.written))
                << QStringLiteral("未写入: %1").arg(FieldLabels(result.notWritten));
    if (number == 0) // one module: each mismatch and what was written on its own line
        for (const QString& line : result.mismatches + stopped)
            out_.Line(line);
    QStringList parts;
    if (number > 0)
        parts << QStringLiteral("模块 %1:").arg(number);
    for (const FieldUpdate& value : values)
        parts << QStringLiteral("%1=%2").arg(FieldLabel(value.field), FieldText(value));
    if (number > 0 && !(result.mismatches + stopped).isEmpty())
        parts << QStringLiteral("[%1]").arg(
            (result.mismatches + stopped).join(QStringLiteral("; ")));
    if (record.isString())
        parts << QStringLiteral("记录=%1").arg(record.toString());
    parts << (ok ? QStringLiteral("OK") : QStringLiteral("FAILED"));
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
    StopSignals::Install();
    if (!library_) {
        if (const int exit = ChoosePort())
            return exit;
    }
    out_.Message(
        QStringLiteral("等待模块 (%1); 按回车立即开始, Ctrl+C 或输入结束时停止").arg(Where()));
    int count = 0;
    bool allOk = true;
    bool allRecorded = true;
    if (WaitForModule(true) == BenchWait::Stop)
        return ExitCode::kSuccess;
    for (;;) {
        ApplyResult result;
        ++count;
        if ((result.exit = OpenLine(options_.baud)) == ExitCode::kSuccess)
            result = ApplyOnce(settings);
        const std::optional<CommissioningRecord> record = RecordFor(count, result);
        ReportModule(count, result, IdentityJson(record));
        const bool storeFailed = !StoreRecord(count, record);
        allOk = allOk && result.exit == ExitCode::kSuccess;
        allRecorded = allRecorded && !storeFailed;
        if (StopSignals::Pending()) // Ctrl+C while the record was sent
            break;
        out_.Message(QStringLiteral("请换下一个模块"));
        // Taken off the line, then the next one answers; Enter skips both.
        BenchWait wait = WaitForModule(false);
        if (wait == BenchWait::Changed)
            wait = WaitForModule(true);
        if (wait == BenchWait::Stop)
            break;
    }
    if (!allOk)
        return ExitCode::kRefusedOrMismatch;
    return allRecorded ? ExitCode::kSuccess : ExitCode::kNotRecorded;
}
