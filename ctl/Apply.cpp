#include "CtlSession.h"

#include "ExitCode.h"
#include "FrameCodec.h"
#include "StopSignals.h"
#include "cComm.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QSettings>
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

// How often --each asks whether a module is on the line.
constexpr int kBenchProbeMs = 300;

} // namespace

int CtlSession::Apply(const QString& profile) {
    if (!QFileInfo(profile).isFile()) {
        out_.Message(QStringLiteral("无法读取配置文件 %1").arg(profile));
        return ExitCode::kUsage;
    }
    QSettings ini(profile, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        out_.Message(QStringLiteral("配置文件 %1 格式错误").arg(profile));
        return ExitCode::kUsage;
    }
    ini.beginGroup(QStringLiteral("module"));
    std::map<QString, QString> values; // setting -> text
    const QStringList keys = ProfileKeys();
    const QStringList names = SettingNames(); // in the same order
    for (const QString& key : ini.childKeys()) {
        const qsizetype known = keys.indexOf(key);
        if (known < 0) {
            out_.Message(QStringLiteral("配置文件中的未知键: %1 (可用: %2)")
                             .arg(key, keys.join(QStringLiteral(", "))));
            return ExitCode::kUsage;
        }
        values[names[known]] = ini.value(key).toString();
    }
    std::vector<Setting> settings;
    for (const QString& what : SettingNames()) { // baud last
        const auto value = values.find(what);
        if (value == values.end())
            continue;
        QString refusal;
        const auto setting = MakeSetting(what, value->second, refusal);
        if (!setting) {
            out_.Message(QStringLiteral("%1 = %2: %3").arg(what, value->second, refusal));
            return ExitCode::kUsage;
        }
        if (!PortCanFollow(*setting))
            return ExitCode::kPortError;
        settings.push_back(*setting);
    }
    if (settings.empty()) {
        out_.Message(QStringLiteral("配置文件 %1 的 [module] 节没有任何设置").arg(profile));
        return ExitCode::kUsage;
    }
    if (options_.each)
        return ApplyEach(settings);
    if (const int exit = OpenLine(options_.baud))
        return exit;
    const ApplyResult result = ApplyOnce(settings);
    if (result.exit == ExitCode::kSuccess || result.exit == ExitCode::kRefusedOrMismatch)
        ReportModule(0, result);
    return result.exit;
}

CtlSession::ApplyResult CtlSession::ApplyOnce(const std::vector<Setting>& settings) {
    ApplyResult result;
    std::vector<const Setting*> refused;
    for (const Setting& setting : settings) {
        const int exit = Write(setting.request, FieldLabel(setting.field));
        if (exit == ExitCode::kRefusedOrMismatch) {
            refused.push_back(&setting);
            continue;
        }
        if (exit) {
            result.exit = exit;
            return result;
        }
        // The module answers at its new rate from now on.
        if (setting.rate != 0 && (result.exit = FollowRate(setting.rate)))
            return result;
    }
    for (const RequestCode code : ReadBack()) {
        int exit = 0;
        const auto read = ReadRequestValues(code, exit);
        if (!read) {
            result.exit = exit;
            return result;
        }
        result.values.insert(result.values.end(), read->begin(), read->end());
    }
    for (const Setting& setting : settings) {
        const auto got =
            std::find_if(result.values.begin(), result.values.end(),
                         [&](const FieldUpdate& v) { return v.field == setting.field; });
        const bool wasRefused =
            std::find(refused.begin(), refused.end(), &setting) != refused.end();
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
    result.exit = result.mismatches.isEmpty() ? ExitCode::kSuccess : ExitCode::kRefusedOrMismatch;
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
        if (number > 0)
            object.insert(QStringLiteral("module"), number);
        out_.Object(object);
        return;
    }
    if (number == 0) // one module: each mismatch on its own line
        for (const QString& line : result.mismatches)
            out_.Line(line);
    QStringList parts;
    if (number > 0)
        parts << QStringLiteral("模块 %1:").arg(number);
    for (const FieldUpdate& value : result.values)
        parts << QStringLiteral("%1=%2").arg(FieldLabel(value.field), FieldText(value));
    if (number > 0 && !result.mismatches.isEmpty())
        parts << QStringLiteral("[%1]").arg(result.mismatches.join(QStringLiteral("; ")));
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
    for (;;) {
        if (ModuleAnswers() == present)
            return BenchWait::Changed;
        switch (StopSignals::Wait(kBenchProbeMs, true)) {
        case StopSignals::Wake::Line:
            return BenchWait::Enter;
        case StopSignals::Wake::EndOfInput:
        case StopSignals::Wake::Stop:
            return BenchWait::Stop;
        case StopSignals::Wake::Timeout:
            break;
        }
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
            ReportModule(++count, ApplyResult{exit, {}, {}, {}});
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
