/*
 * Carries out one qx57ctl command against the module over a serial port. Run checks the command
 * name, its argument count and that each command-specific option belongs to it, then calls the
 * matching method. The port, the line objects and the frame engine are set up lazily by OpenLine
 * for the commands that need the module. Each request then goes through Exchange,
 * ReadRequestValues or Write, and Failed turns a failed answer into a message and an exit code.
 * rate_ holds the rate the line is open at: it is 0 after a failed open and follows the module
 * after a baud change.
 */
#include "CtlSession.h"

#include "AnswerText.h"
#include "ChannelReading.h"
#include "ExitCode.h"
#include "FrameCodec.h"
#include "LineSettings.h"
#include "LinkStatus.h"
#include "PortMessages.h"
#include "RecordStore.h"
#include "SettingNotes.h"
#include "SystemSerialLibrary.h"
#include "UiTimer.h"
#include "WrittenValues.h"
#include "cComm.h"

#include <QEventLoop>

#include <QCoreApplication>
#include <QJsonObject>
#include <algorithm>
#include <functional>

namespace {

// A name accepted by the read command and the read requests that make it up, sent in the order
// listed.
struct ReadChoice {
    const char* what;
    std::vector<RequestCode> codes;
};

const std::vector<ReadChoice>& ReadChoices() {
    using enum RequestCode;
    // Static, so the table is built on the first call and kept for the process. The "all" entry's
    // codes come from ReadsCovering over the listed reads.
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
        {"all", ReadsCovering({ReadBothTemps, ReadModuleTemp, ReadBothOffsets, ReadBothTypes,
                               ReadStation, ReadBaud},
                              false)},
    };
    return choices;
}

// Shared by ChoosePort and OpenLine, so a missing port is reported the same way in both.
QString MissingMessage(const QString& port) {
    return QStringLiteral("串口 %1 不存在").arg(port);
}

} // namespace

CtlSession::CtlSession(const CtlOptions& options, const Output& output, ReportWriter writeReport)
    : options_(options), out_(output), writeReport_(std::move(writeReport)) {}

CtlSession::~CtlSession() {
    // The port closes before the library goes.
    line_.reset();
    // line_ was built on port_line_ in OpenLine, so line_ is reset first.
    port_line_.reset();
}

int CtlSession::Run() {
    // Each command's name, its least and most argument counts, and the call that runs it with
    // options_.args.
    struct Command {
        const char* name;
        qsizetype words;
        qsizetype mostWords;
        std::function<int(const QStringList&)> run;
    };
    const Command commands[]{
        {"read", 1, 1, [this](const QStringList& a) { return Read(a[0]); }},
        {"set", 2, 2, [this](const QStringList& a) { return Set(a[0], a[1]); }},
        {"find", 0, 0, [this](const QStringList&) { return Find(); }},
        {"apply", 1, 1, [this](const QStringList& a) { return Apply(a[0]); }},
        {"watch", 0, 0, [this](const QStringList&) { return Watch(); }},
        {"ports", 0, 0, [this](const QStringList&) { return Ports(); }},
        {"records", 0, 0, [this](const QStringList&) { return Records(); }},
        {"report", 1, 1, [this](const QStringList& a) { return Report(a[0]); }},
        {"check", 1, 2, [this](const QStringList& a) { return Check(a); }},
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
    // Example: "check types" gives 1 word, inside 1..2, so it passes. "read" with no item gives 0
    // words, fewer than 1, and gets the fixed-count message "需要 1 个参数".
    if (options_.args.size() < command->words || options_.args.size() > command->mostWords)
        return usage(command->words == command->mostWords
                         ? QStringLiteral("命令 %1 需要 %2 个参数").arg(name).arg(command->words)
                         : QStringLiteral("命令 %1 需要 %2 到 %3 个参数")
                               .arg(name)
                               .arg(command->words)
                               .arg(command->mostWords));
    // Runs only once the command and its arguments are known, so an option given with the wrong
    // command is a usage error rather than being ignored.
    if (const QString misplaced = MisplacedOption(); !misplaced.isEmpty())
        return usage(misplaced);
    return command->run(options_.args);
}

// Returns a message for the first option in the table's order that was given but does not belong
// to options_.command, such as "--pdf 只用于 report". It returns an empty string when all are in
// place. Options absent from the table, such as --port, --baud, --json, --trace and --interval,
// pass with any command.
QString CtlSession::MisplacedOption() const {
    struct Use {
        const char* option;
        QStringList commands;
    };
    const Use uses[]{
        {"--each", {"apply"}},           {"--csv", {"watch"}},
        {"--tag", {"apply", "records"}}, {"--note", {"apply"}},
        {"--no-record", {"apply"}},      {"--store", {"apply", "records", "report"}},
        {"--since", {"records"}},        {"--pdf", {"report"}},
        {"--reference", {"check"}},      {"--channel", {"check"}},
    };
    for (const Use& use : uses)
        if (options_.given.contains(QLatin1String(use.option)) &&
            !use.commands.contains(options_.command))
            return QStringLiteral("%1 只用于 %2")
                .arg(QLatin1String(use.option), use.commands.join(QStringLiteral(" 和 ")));
    return QString();
}

int CtlSession::ChoosePort() {
    // A non-empty port whose ComNumber is 0 is taken as a device path. It is opened as COM1 of a
    // map holding only that path.
    const int com = ComNumber(options_.port);
    if (!options_.port.isEmpty() && com == 0) {
        // A device path stands for itself, as COM1 of a one-entry map.
        library_ = std::make_unique<SystemSerialLibrary>(PortMap({options_.port}));
        port_ = 1;
        portName_ = options_.port;
        return ExitCode::kSuccess;
    }
    // For a COM name or no --port at all, the COM map comes from PortSource::FromEnvironment. A
    // named COM whose map entry has no device path fails with exit 4.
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
    // With no --port, scans COM1 to cComm::kMaxPortNumber. port_ ends on the last present port,
    // which is used only when it is the sole one.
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
        // Several ports is a usage error (exit 2), not a port error, since the user must choose
        // one with --port.
        return ExitCode::kUsage;
    }
    portName_ = present.front();
    return ExitCode::kSuccess;
}

// Describes the port for messages, e.g. "COM3 (/dev/ttyUSB0), 波特率 9600". The device path is added
// only when it differs from the name. The rate is rate_ while the line is open, otherwise the
// requested --baud.
QString CtlSession::Where() const {
    const QString device = library_ ? library_->DevicePath(port_) : QString();
    const QString port = device == portName_ || device.isEmpty()
                             ? portName_
                             : QStringLiteral("%1 (%2)").arg(portName_, device);
    return QStringLiteral("%1, 波特率 %2").arg(port).arg(rate_ ? rate_ : options_.baud);
}

// Opens the port at rate, choosing it on the first call. The line objects are built once, and
// later calls reuse them and only reopen. quiet drops the reason message but still returns
// kPortError. It returns 0 on success.
int CtlSession::OpenLine(int rate, bool quiet) {
    if (!library_) {
        if (const int exit = ChoosePort())
            return exit;
    }
    if (!line_) {
        // Order matters: the timer is handed to the cComm by InitObject, and the LineEngine is
        // then built on that cComm.
        silence_ = std::make_unique<UiTimer>();
        port_line_ = std::make_unique<cComm>(*library_);
        port_line_->InitObject(silence_.get());
        line_ = std::make_unique<LineEngine>(*port_line_);
        // With --trace, each frame sent and each piece heard is written as a hex message. Received
        // pieces are shown against the address of the request in hand.
        if (options_.trace) {
            QObject::connect(line_.get(), &LineEngine::FrameSent, [this](const ByteArray& frame) {
                out_.Message(QStringLiteral("发送: ") + GetHEXString(frame));
            });
            QObject::connect(line_.get(), &LineEngine::Heard,
                             [this](const std::vector<HeardPiece>& pieces) {
                                 for (const HeardPiece& piece : pieces)
                                     out_.Message(QStringLiteral("接收: ") +
                                                  HeardText(piece, line_->InHand().address));
                             });
        }
    }
    const QString device = library_->DevicePath(port_);
    // rate_ is cleared first, so after a failed open Where reports the requested --baud, not a
    // stale rate.
    rate_ = 0;
    const LineEngine::OpenResult result = line_->Open(port_, rate);
    if (result == LineEngine::OpenResult::Opened) {
        rate_ = rate;
        return ExitCode::kSuccess;
    }
    if (quiet)
        return ExitCode::kPortError;
    switch (result) {
    case LineEngine::OpenResult::Opened:
        break;
    case LineEngine::OpenResult::Missing:
        out_.Message(MissingMessage(device.isEmpty() ? portName_ : device));
        break;
    case LineEngine::OpenResult::Denied:
        out_.Message(NoPermissionMessage(device));
        break;
    case LineEngine::OpenResult::Busy:
        out_.Message(PortBusyMessage(device, library_->HolderPid(port_)));
        break;
    case LineEngine::OpenResult::Refused:
        // For the Refused and RateRefused cases, the reason text comes from the cComm's LastError.
        out_.Message(QStringLiteral("无法打开串口 %1: %2").arg(device, port_line_->LastError()));
        break;
    case LineEngine::OpenResult::RateRefused:
        out_.Message(RateRefusedMessage(device, rate, port_line_->LastError()));
        break;
    case LineEngine::OpenResult::UnsupportedRate:
        out_.Message(QStringLiteral("串口 %1 不支持波特率 %2").arg(device).arg(rate));
        break;
    }
    return ExitCode::kPortError;
}

// After a baud write, asks the line engine to move to newRate and waits in a local event loop for
// its verdict. The callback may run before exec, which is why the followed flag skips the loop
// rather than waiting for a quit already sent.
int CtlSession::FollowRate(int newRate) {
    const int oldRate = rate_;
    RateFollow how = RateFollow::PortFailed;
    QEventLoop loop;
    bool followed = false;
    line_->FollowRate(port_, newRate, oldRate, [&](RateFollow verdict) {
        how = verdict;
        followed = true;
        loop.quit();
    });
    if (!followed)
        loop.exec();
    // AtNewRate and Silent both leave rate_ at newRate, while StillAtOldRate keeps oldRate with
    // exit 1. PortFailed falls through to a reopen at newRate, whose messages say why the port
    // failed.
    switch (how) {
    case RateFollow::AtNewRate:
        rate_ = newRate;
        return ExitCode::kSuccess;
    case RateFollow::StillAtOldRate:
        rate_ = oldRate;
        out_.Message(RateNotTakenMessage(newRate, oldRate));
        return ExitCode::kRefusedOrMismatch;
    case RateFollow::Silent:
        rate_ = newRate;
        out_.Message(QStringLiteral("通讯超时: 模块无应答 (%1)").arg(Where()));
        return ExitCode::kNoAnswer;
    case RateFollow::PortFailed:
        break;
    }
    return OpenLine(newRate); // tells why
}

LineAnswer CtlSession::Exchange(const ModbusRequest& request) {
    return line_->Transact(request);
}

// Maps an outcome to a message and exit code. Refused gives 1 with the exception code, PortLost
// gives 4, and BadAnswer or Unconfirmed gives 3 with the fault text. Every other kind falls
// through to the timeout message with 3.
int CtlSession::Failed(const LineAnswer& answer) {
    using Kind = LinkOutcome::Kind;
    switch (answer.outcome.kind) {
    case Kind::Refused:
        out_.Message(
            QStringLiteral("模块拒绝了请求 (异常码 %1)").arg(answer.outcome.exceptionCode));
        return ExitCode::kRefusedOrMismatch;
    case Kind::PortLost:
        out_.Message(PortLostMessage(port_line_->LastError()));
        return ExitCode::kPortError;
    case Kind::BadAnswer:
    case Kind::Unconfirmed:
        // Bytes came, but no answer among them: the line more than the wiring.
        out_.Message(QStringLiteral("应答有误: %1 (%2)").arg(FaultText(answer.outcome), Where()));
        return ExitCode::kNoAnswer;
    case Kind::Normal:
    case Kind::SensorBreak:
    case Kind::NoAnswer:
    case Kind::OnlyEcho:
        break;
    }
    out_.Message(QStringLiteral("通讯超时: 模块无应答 (%1)").arg(Where()));
    return ExitCode::kNoAnswer;
}

std::optional<std::vector<FieldUpdate>> CtlSession::ReadRequestValues(RequestCode code, int& exit) {
    // FindReadRequest(code) is dereferenced as it stands, so code must be one it has a request
    // for.
    const LineAnswer answer = Exchange(FindReadRequest(code)->request);
    const LinkOutcome::Kind kind = answer.outcome.kind;
    // SensorBreak counts as a read, and its values are returned as with Normal. Any other kind
    // sets exit through Failed and yields nullopt.
    if (kind != LinkOutcome::Kind::Normal && kind != LinkOutcome::Kind::SensorBreak) {
        exit = Failed(answer);
        return std::nullopt;
    }
    return answer.outcome.values;
}

int CtlSession::Write(const ModbusRequest& request, const QString& label) {
    const LineAnswer answer = Exchange(request);
    if (answer.outcome.kind == LinkOutcome::Kind::Normal)
        return ExitCode::kSuccess;
    // A refusal is reported by the field's label. A lost port goes to Failed. Any other outcome
    // goes on to the read-back.
    if (answer.outcome.kind == LinkOutcome::Kind::Refused) {
        out_.Message(QStringLiteral("模块拒绝写入%1 (异常码 %2)")
                         .arg(label)
                         .arg(answer.outcome.exceptionCode));
        return ExitCode::kRefusedOrMismatch;
    }
    if (answer.outcome.kind == LinkOutcome::Kind::PortLost)
        return Failed(answer);
    // Not confirmed: the module may have taken it all the same. What it
    // holds is read back and said; only a module that no longer answers
    // is a failure of the line.
    const ReadRequest* readBack = ReadBackOf(request);
    const LineAnswer held = readBack ? Exchange(readBack->request) : LineAnswer{};
    if (!held.outcome.Answered())
        return Failed(answer);
    // Each field read back is listed as label=value, joined by commas, after the reason the write
    // was not confirmed.
    QStringList holds;
    for (const FieldUpdate& value : held.outcome.values)
        holds << QStringLiteral("%1=%2").arg(FieldLabel(value.field), FieldText(value));
    // Unconfirmed has its own fault text, and the other kinds use the general outcome text.
    const QString why = answer.outcome.kind == LinkOutcome::Kind::Unconfirmed
                            ? FaultText(answer.outcome)
                            : OutcomeText(answer.outcome);
    out_.Message(QStringLiteral("%1未确认 (%2), 读回: %3")
                     .arg(label, why, holds.join(QStringLiteral(", "))));
    // Exit 1 even when the read-back shows the value taken, because the write itself was not
    // confirmed.
    return ExitCode::kRefusedOrMismatch;
}

int CtlSession::Read(const QString& what) {
    const auto& choices = ReadChoices();
    const auto choice = std::find_if(choices.begin(), choices.end(), [&](const ReadChoice& c) {
        return what == QLatin1String(c.what);
    });
    // An unknown item is refused before the port is opened, so a mistyped item needs no module.
    if (choice == choices.end()) {
        out_.Message(QStringLiteral("未知的读取项目: %1 (可选: ch1, ch2, temps, module-temp, "
                                    "offsets, types, station, baud, all)")
                         .arg(what));
        return ExitCode::kUsage;
    }
    if (const int exit = OpenLine(options_.baud))
        return exit;
    std::vector<FieldUpdate> values;
    // Values are joined in the order of choice->codes. The first request that fails ends the read
    // with its exit code, and no earlier value is printed.
    for (const RequestCode code : choice->codes) {
        int exit = 0;
        const auto read = ReadRequestValues(code, exit);
        if (!read)
            return exit;
        values.insert(values.end(), read->begin(), read->end());
    }
    // May send one more request for the channel types when the values lack them.
    const ChannelRanges ranges = CheckChannelRanges(values);
    if (out_.Json()) {
        QJsonObject object = JsonObjectOf(values);
        // JSON adds one chN_range key per checked channel, null when the check gave no verdict.
        for (const auto& [key, verdict] : ranges.keys)
            object.insert(key, verdict);
        out_.Object(object);
    } else {
        for (const FieldUpdate& value : values) {
            QString line = QStringLiteral("%1: %2").arg(FieldLabel(value.field), WithUnit(value));
            // In text mode, a range note is appended only to a temperature line whose note is
            // non-empty.
            if (const auto range = ranges.texts.find(value.field);
                range != ranges.texts.end() && !range->second.isEmpty())
                line += QStringLiteral("  ") + range->second;
            out_.Line(line);
        }
    }
    return ExitCode::kSuccess;
}

// For each channel whose temperature is among values, finds its type, either among values or from
// one ReadBothTypes request sent at most once per call. The reading is then judged against that
// type. A channel with no temperature, or with no type found, gets neither a key nor a text. A
// reading with no verdict gets a null key and no text.
CtlSession::ChannelRanges CtlSession::CheckChannelRanges(const std::vector<FieldUpdate>& values) {
    const auto find = [&values](Field field) {
        return std::find_if(values.begin(), values.end(),
                            [field](const FieldUpdate& v) { return v.field == field; });
    };
    std::vector<FieldUpdate> types;
    bool typesAsked = false;
    ChannelRanges ranges;
    for (const Thermo::ChannelFields& channel : Thermo::Channels()) {
        const auto temperature = find(channel.temperature);
        if (temperature == values.end())
            continue;
        auto type = find(channel.type);
        if (type == values.end()) {
            // The reading alone does not say which type it is checked against.
            // The check is a warning: a types read that fails fails nothing.
            if (!typesAsked) {
                typesAsked = true;
                const LineAnswer answer =
                    Exchange(FindReadRequest(RequestCode::ReadBothTypes)->request);
                if (answer.outcome.kind == LinkOutcome::Kind::Normal)
                    types = answer.outcome.values;
                else
                    out_.Message(QStringLiteral("未能读取通道类型, 读数未按类型核对范围"));
            }
            type = std::find_if(types.begin(), types.end(),
                                [&](const FieldUpdate& v) { return v.field == channel.type; });
            if (type == types.end())
                continue;
        }
        // Example: channel 2 gives the key "ch2_range".
        const QString key = QStringLiteral("ch%1_range").arg(channel.channel);
        const auto verdict = Thermo::CheckReading(temperature->value, type->value);
        if (!verdict) {
            ranges.keys.emplace_back(key, QJsonValue());
            continue;
        }
        ranges.keys.emplace_back(key, Thermo::RangeKey(*verdict));
        // Texts are keyed by the temperature field, so Read can attach each note to the matching
        // line.
        ranges.texts.emplace(channel.temperature,
                             Thermo::RangeText(*Thermo::TypeOfCode(type->value), *verdict));
    }
    return ranges;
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
        // MakeSetting leaves refusal empty for an unknown item and fills it for a bad value, and
        // both are usage errors.
        out_.Message(refusal.isEmpty() ? QStringLiteral("未知的设置项目: %1 (可选: %2)")
                                             .arg(what, SettingNames().join(QStringLiteral(", ")))
                                       : refusal);
        return ExitCode::kUsage;
    }
    // Checked before the port is opened, so an unusable rate leaves the module untouched.
    if (!PortCanFollow(*setting))
        return ExitCode::kPortError;
    // Notes are printed before the write and never stop it, as with an offset outside the settable
    // range.
    for (const QString& note : SettingNotes(*setting, value, what))
        out_.Message(note);
    if (const int exit = OpenLine(options_.baud))
        return exit;
    const QString label = FieldLabel(setting->field);
    if (const int exit = Write(setting->request, label))
        return exit;

    int exit = 0;
    // After a baud write, the line follows the module to its new rate before the read-back. Any
    // failure there ends Set with its exit code.
    if (setting->rate != 0 && (exit = FollowRate(setting->rate)))
        return exit;
    const std::optional<std::vector<FieldUpdate>> readBack =
        ReadRequestValues(setting->readCode, exit);
    if (!readBack)
        return exit;
    // Only the first field read back is compared, so readCode's read must return at least one
    // field.
    const FieldUpdate& got = readBack->front();
    // took compares the raw value read back with setting->expected, not with the text the user
    // typed.
    const bool took = got.value == setting->expected;
    if (out_.Json()) {
        QJsonObject object{{QStringLiteral("set"), what},
                           {QStringLiteral("value"), JsonOf({setting->field, setting->expected})},
                           {QStringLiteral("read_back"), JsonOf(got)},
                           {QStringLiteral("took"), took}};
        // FollowRate returned 0 to get here, so rate_ is the new rate.
        if (setting->rate != 0)
            object.insert(QStringLiteral("answers_at"), rate_);
        out_.Object(object);
    } else {
        out_.Line(QStringLiteral("%1: 写入 %2, 读回 %3, %4")
                      .arg(label, setting->ExpectedText(), FieldText(got),
                           took ? QStringLiteral("已生效") : QStringLiteral("未生效")));
        if (setting->rate != 0)
            out_.Line(QStringLiteral("模块现在以波特率 %1 应答").arg(rate_));
    }
    // Exit 1 when the module answered but holds a different value.
    return took ? ExitCode::kSuccess : ExitCode::kRefusedOrMismatch;
}
