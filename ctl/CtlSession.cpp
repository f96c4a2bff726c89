#include "CtlSession.h"

#include "ExitCode.h"
#include "FrameCodec.h"
#include "LineSettings.h"
#include "PortMessages.h"
#include "SettingNotes.h"
#include "SystemSerialLibrary.h"
#include "cComm.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <algorithm>
#include <functional>

namespace {

struct ReadChoice {
    const char* what;
    std::vector<RequestCode> codes;
};

const std::vector<ReadChoice>& ReadChoices() {
    using enum RequestCode;
    static const std::vector<ReadChoice> choices{
        {"ch1", {ReadCh1}},
        {"ch2", {ReadCh2}},
        {"temps", {ReadBothTemps}},
        {"module-temp", {ReadModuleTemp}},
        {"offsets", {ReadBothOffsets}},
        {"types", {ReadBothTypes}},
        {"station", {ReadStation}},
        {"baud", {ReadBaud}},
        // Everything the window can read, each register once.
        {"all",
         {ReadBothTemps, ReadModuleTemp, ReadBothOffsets, ReadBothTypes, ReadStation, ReadBaud}},
    };
    return choices;
}

QString MissingMessage(const QString& port) {
    return QStringLiteral("串口 %1 不存在").arg(port);
}

QJsonValue JsonOfText(const QString& text) {
    bool number = false;
    const double value = text.toDouble(&number);
    return number ? QJsonValue(value) : QJsonValue(text);
}

} // namespace

CtlSession::CtlSession(const CtlOptions& options, const Output& output)
    : options_(options), out_(output) {}

CtlSession::~CtlSession() {
    line_.reset(); // closes the port before the library goes
}

int CtlSession::Run() {
    struct Command {
        const char* name;
        qsizetype words;
        std::function<int(const QStringList&)> run;
    };
    const Command commands[]{
        {"read", 1, [this](const QStringList& a) { return Read(a[0]); }},
        {"set", 2, [this](const QStringList& a) { return Set(a[0], a[1]); }},
        {"find", 0, [this](const QStringList&) { return Find(); }},
        {"apply", 1, [this](const QStringList& a) { return Apply(a[0]); }},
        {"watch", 0, [this](const QStringList&) { return Watch(); }},
        {"ports", 0, [this](const QStringList&) { return Ports(); }},
    };
    const auto usage = [this](const QString& text) {
        out_.Message(text);
        out_.Message(QStringLiteral("用 qx57ctl --help 查看用法."));
        return ExitCode::kUsage;
    };
    const QString& name = options_.command;
    if (name.isEmpty())
        return usage(QStringLiteral("缺少命令"));
    const auto command =
        std::find_if(std::begin(commands), std::end(commands),
                     [&](const Command& c) { return name == QLatin1String(c.name); });
    if (command == std::end(commands))
        return usage(QStringLiteral("未知命令: %1").arg(name));
    if (options_.args.size() != command->words)
        return usage(QStringLiteral("命令 %1 需要 %2 个参数").arg(name).arg(command->words));
    if (options_.each && name != QLatin1String("apply"))
        return usage(QStringLiteral("--each 只用于 apply"));
    if (options_.csv && name != QLatin1String("watch"))
        return usage(QStringLiteral("--csv 只用于 watch"));
    return command->run(options_.args);
}

int CtlSession::ChoosePort() {
    const int com = ComNumber(options_.port);
    if (!options_.port.isEmpty() && com == 0) {
        // A device path stands for itself, as COM1 of a one-entry map.
        library_ = std::make_unique<SystemSerialLibrary>(PortMap({options_.port}));
        port_ = 1;
        portName_ = options_.port;
        return ExitCode::kSuccess;
    }
    library_ = std::make_unique<SystemSerialLibrary>(PortSource::FromEnvironment());
    if (com > 0) {
        port_ = com;
        portName_ = QStringLiteral("COM%1").arg(port_);
        if (library_->DevicePath(port_).isEmpty()) {
            out_.Message(MissingMessage(portName_));
            return ExitCode::kPortError;
        }
        return ExitCode::kSuccess;
    }
    QStringList present;
    for (int port = 1; port <= cComm::kMaxPortNumber; ++port)
        if (library_->DevicePresent(port)) {
            present << QStringLiteral("COM%1").arg(port);
            port_ = port;
        }
    if (present.isEmpty()) {
        out_.Message(QStringLiteral("未发现串口!"));
        return ExitCode::kPortError;
    }
    if (present.size() > 1) {
        out_.Message(QStringLiteral("有多个串口 (%1), 请用 --port 指定一个")
                         .arg(present.join(QStringLiteral(", "))));
        return ExitCode::kUsage;
    }
    portName_ = present.front();
    return ExitCode::kSuccess;
}

QString CtlSession::Where() const {
    const QString device = library_ ? library_->DevicePath(port_) : QString();
    const QString port = device == portName_ || device.isEmpty()
                             ? portName_
                             : QStringLiteral("%1 (%2)").arg(portName_, device);
    return QStringLiteral("%1, 波特率 %2").arg(port).arg(line_ ? line_->Rate() : options_.baud);
}

int CtlSession::OpenLine(int rate, bool quiet) {
    if (!library_) {
        if (const int exit = ChoosePort())
            return exit;
    }
    if (!line_) {
        line_ = std::make_unique<ModuleLine>(*library_, port_);
        if (options_.trace)
            line_->trace = [this](const QString& text) { out_.Message(text); };
    }
    const QString device = library_->DevicePath(port_);
    const ModuleLine::OpenResult result = line_->Open(rate);
    if (result == ModuleLine::OpenResult::Opened)
        return ExitCode::kSuccess;
    if (quiet)
        return ExitCode::kPortError;
    switch (result) {
    case ModuleLine::OpenResult::Opened:
        break;
    case ModuleLine::OpenResult::Missing:
        out_.Message(MissingMessage(device.isEmpty() ? portName_ : device));
        break;
    case ModuleLine::OpenResult::Denied:
        out_.Message(NoPermissionMessage(device));
        break;
    case ModuleLine::OpenResult::Busy:
        out_.Message(PortBusyMessage(device, library_->HolderPid(port_)));
        break;
    case ModuleLine::OpenResult::Refused:
        out_.Message(QStringLiteral("无法打开串口 %1: %2").arg(device, line_->LastError()));
        break;
    case ModuleLine::OpenResult::RateRefused:
        out_.Message(RateRefusedMessage(device, rate, line_->LastError()));
        break;
    case ModuleLine::OpenResult::UnsupportedRate:
        out_.Message(QStringLiteral("串口 %1 不支持波特率 %2").arg(device).arg(rate));
        break;
    }
    return ExitCode::kPortError;
}

int CtlSession::Failed(const ModuleLine::Exchange& exchange) {
    switch (exchange.outcome) {
    case ModuleLine::Exchange::Outcome::Exception:
        out_.Message(QStringLiteral("模块拒绝了请求 (异常码 %1)").arg(exchange.exceptionCode));
        return ExitCode::kRefusedOrMismatch;
    case ModuleLine::Exchange::Outcome::PortLost:
        out_.Message(PortLostMessage(line_->LastError()));
        return ExitCode::kPortError;
    case ModuleLine::Exchange::Outcome::NoAnswer:
    case ModuleLine::Exchange::Outcome::Answer:
        break;
    }
    out_.Message(QStringLiteral("通讯超时: 模块无应答 (%1)").arg(Where()));
    return ExitCode::kNoAnswer;
}

std::optional<std::vector<FieldValue>> CtlSession::ReadRequestValues(RequestCode code, int& exit) {
    const ReadRequest* request = FindReadRequest(code);
    const auto frame = CompleteFrame(request->commandText);
    const ModuleLine::Exchange exchange = line_->Transact(*frame);
    if (exchange.outcome != ModuleLine::Exchange::Outcome::Answer) {
        exit = Failed(exchange);
        return std::nullopt;
    }
    return ValuesOf(*request, exchange.reply);
}

int CtlSession::Write(const QString& commandText, const QString& label) {
    const ModuleLine::Exchange exchange = line_->Transact(*CompleteFrame(commandText));
    if (exchange.outcome == ModuleLine::Exchange::Outcome::Answer)
        return ExitCode::kSuccess;
    if (exchange.outcome == ModuleLine::Exchange::Outcome::Exception) {
        out_.Message(
            QStringLiteral("模块拒绝写入%1 (异常码 %2)").arg(label).arg(exchange.exceptionCode));
        return ExitCode::kRefusedOrMismatch;
    }
    return Failed(exchange);
}

int CtlSession::Read(const QString& what) {
    const auto& choices = ReadChoices();
    const auto choice = std::find_if(choices.begin(), choices.end(), [&](const ReadChoice& c) {
        return what == QLatin1String(c.what);
    });
    if (choice == choices.end()) {
        out_.Message(QStringLiteral("未知的读取项目: %1 (可选: ch1, ch2, temps, module-temp, "
                                    "offsets, types, station, baud, all)")
                         .arg(what));
        return ExitCode::kUsage;
    }
    if (const int exit = OpenLine(options_.baud))
        return exit;
    std::vector<FieldValue> values;
    for (const RequestCode code : choice->codes) {
        int exit = 0;
        const auto read = ReadRequestValues(code, exit);
        if (!read)
            return exit;
        values.insert(values.end(), read->begin(), read->end());
    }
    if (out_.Json()) {
        QJsonObject object;
        for (const FieldValue& value : values)
            object.insert(FieldKey(value.field), value.json);
        out_.Object(object);
    } else {
        for (const FieldValue& value : values)
            out_.Line(QStringLiteral("%1: %2").arg(FieldLabel(value.field), WithUnit(value)));
    }
    return ExitCode::kSuccess;
}

bool CtlSession::PortCanFollow(const Setting& setting) const {
    // A module moved to a rate this port cannot run at would be lost to it.
    if (setting.rate == 0 || LineSettings::GetBaudCode(setting.rate) >= 0)
        return true;
    out_.Message(QStringLiteral("串口不支持波特率 %1, 未写入").arg(setting.rate));
    return false;
}

int CtlSession::Set(const QString& what, const QString& value) {
    QString refusal;
    const std::optional<Setting> setting = MakeSetting(what, value, refusal);
    if (!setting) {
        out_.Message(refusal.isEmpty() ? QStringLiteral("未知的设置项目: %1 (可选: %2)")
                                             .arg(what, SettingNames().join(QStringLiteral(", ")))
                                       : refusal);
        return ExitCode::kUsage;
    }
    if (!PortCanFollow(*setting))
        return ExitCode::kPortError;
    for (const QString& note : SettingNotes(*setting, value, what))
        out_.Message(note);
    if (const int exit = OpenLine(options_.baud))
        return exit;
    const QString label = FieldLabel(setting->field);
    if (const int exit = Write(setting->commandText, label))
        return exit;

    // The module takes a new rate once its answer is out: it is asked
    // again at the new rate, and at the old one when it does not answer.
    int exit = 0;
    std::optional<std::vector<FieldValue>> readBack;
    if (setting->rate != 0) {
        if ((exit = OpenLine(setting->rate)))
            return exit;
        readBack = ReadRequestValues(setting->readCode, exit);
        if (!readBack && exit == ExitCode::kNoAnswer) {
            if ((exit = OpenLine(options_.baud)))
                return exit;
            readBack = ReadRequestValues(setting->readCode, exit);
        }
    } else {
        readBack = ReadRequestValues(setting->readCode, exit);
    }
    if (!readBack)
        return exit;
    const FieldValue& got = readBack->front();
    const bool took = got.text == setting->expected;
    if (out_.Json()) {
        QJsonObject object{{QStringLiteral("set"), what},
                           {QStringLiteral("value"), JsonOfText(setting->expected)},
                           {QStringLiteral("read_back"), got.json},
                           {QStringLiteral("took"), took}};
        if (setting->rate != 0)
            object.insert(QStringLiteral("answers_at"), line_->Rate());
        out_.Object(object);
    } else {
        out_.Line(QStringLiteral("%1: 写入 %2, 读回 %3, %4")
                      .arg(label, setting->expected, got.text,
                           took ? QStringLiteral("已生效") : QStringLiteral("未生效")));
        if (setting->rate != 0)
            out_.Line(QStringLiteral("模块现在以波特率 %1 应答").arg(line_->Rate()));
    }
    return took ? ExitCode::kSuccess : ExitCode::kRefusedOrMismatch;
}
