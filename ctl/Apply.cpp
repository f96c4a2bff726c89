#include "CtlSession.h"

#include "ExitCode.h"
#include "FrameCodec.h"
#include "Profile.h"
#include "SettingNotes.h"
#include "StopSignals.h"
#include "cComm.h"

#include <QFileInfo>
#include <QJsonObject>
#include <map>

namespace {

// Every value a profile can name, read back after the writes.
const std::vector<RequestCode>& ReadBack() {
    static const std::vector<RequestCode> reads =
        ReadsCovering({RequestCode::ReadBothTypes, RequestCode::ReadBothOffsets,
                       RequestCode::ReadStation, RequestCode::ReadBaud},
                      true);
    return reads;
}

QString FieldLabels(const std::vector<Field>& fields) {
    QStringList labels;
    for (const Field field : fields)
        labels << FieldLabel(field);
    return labels.isEmpty() ? QStringLiteral("无") : labels.join(QStringLiteral(", "));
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
    const std::vector<Setting>& settings = checked.settings;
    for (const QString& note : std::as_const(notes))
        out_.Message(note);
    if (options_.each)
        return ApplyEach(settings);
    if (const int exit = OpenLine(options_.baud))
        return exit;
    const ApplyResult result = ApplyOnce(settings);
    if (result.exit == ExitCode::kSuccess || result.exit == ExitCode::kRefusedOrMismatch ||
        !result.notWritten.empty())
        ReportModule(0, result);
    return result.exit;
}

CtlSession::ApplyResult CtlSession::ApplyOnce(const std::vector<Setting>& settings) {
    ApplyResult result;
    // Writes in order and stops at the first the module refuses or does not
    // confirm: what follows, the new rate above all, is never written, so a
    // module that failed stays where it was, reachable at the old rate.
    std::size_t done = 0;
    int stop = ExitCode::kSuccess;
    for (; done < settings.size(); ++done) {
        const Setting& setting = settings[done];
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
    for (const RequestCode code : ReadBack()) {
        int exit = 0;
        const auto read = ReadRequestValues(code, exit);
        if (!read) {
            if (!stop)
                result.exit = exit;
            return result;
        }
        result.values.insert(result.values.end(), read->begin(), read->end());
    }
    // What was written, and what was refused, is compared with what reads back.
    for (std::size_t i = 0; i < std::min(done + 1, settings.size()); ++i) {
        const Setting& setting = settings[i];
        const auto got =
            std::find_if(result.values.begin(), result.values.end(),
                         [&](const FieldUpdate& v) { return v.field == setting.field; });
        const bool wasRefused = &setting == refused;
        if (got->value == setting.expected && !wasRefused)
            continue;
        result.mismatches << QStringLiteral("不符: %1 应为 %2, 读回 %3%4")
                                 .arg(FieldLabel(setting.field), setting.ExpectedText(),
                                      FieldText(*got),
                                      wasRefused ? QStringLiteral(" (模块拒绝写入)") : QString());
        result.mismatchObjects.append(
            QJsonObject{{QStringLiteral("key"), FieldKey(setting.field)},
                        {QStringLiteral("expected"), setting.ExpectedText()},
                        {QStringLiteral("read_back"), JsonOf(*got)},
                        {QStringLiteral("refused"), wasRefused}});
    }
    if (!stop)
        result.exit =
            result.mismatches.isEmpty() ? ExitCode::kSuccess : ExitCode::kRefusedOrMismatch;
    return result;
}

void CtlSession::ReportModule(int number, const ApplyResult& result) {
    const bool ok = result.exit == ExitCode::kSuccess;
    if (out_.Json()) {
        QJsonObject values;
        for (const FieldUpdate& value : result.values)
            values.insert(FieldKey(value.field), JsonOf(value));
        QJsonObject object{{QStringLiteral("ok"), ok},
                           {QStringLiteral("values"), values},
                           {QStringLiteral("mismatches"), result.mismatchObjects}};
        if (!result.notWritten.empty()) {
            object.insert(QStringLiteral("written"), FieldKeys(result.written));
            object.insert(QStringLiteral("not_written"), FieldKeys(result.notWritten));
        }
        if (number > 0)
            object.insert(QStringLiteral("module"), number);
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
    for (const FieldUpdate& value : result.values)
        parts << QStringLiteral("%1=%2").arg(FieldLabel(value.field), FieldText(value));
    if (number > 0 && !(result.mismatches + stopped).isEmpty())
        parts << QStringLiteral("[%1]").arg(
            (result.mismatches + stopped).join(QStringLiteral("; ")));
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
    if (WaitForModule(true) == BenchWait::Stop)
        return ExitCode::kSuccess;
    for (;;) {
        if (const int exit = OpenLine(options_.baud); exit == ExitCode::kSuccess) {
            const ApplyResult result = ApplyOnce(settings);
            ReportModule(++count, result);
            allOk = allOk && result.exit == ExitCode::kSuccess;
        } else {
            ReportModule(++count, ApplyResult{exit, {}, {}, {}, {}, {}});
            allOk = false;
        }
        out_.Message(QStringLiteral("请换下一个模块"));
        // Taken off the line, then the next one answers; Enter skips both.
        BenchWait wait = WaitForModule(false);
        if (wait == BenchWait::Changed)
            wait = WaitForModule(true);
        if (wait == BenchWait::Stop)
            break;
    }
    return allOk ? ExitCode::kSuccess : ExitCode::kRefusedOrMismatch;
}
