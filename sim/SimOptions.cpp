/*
 * Parses the simulator's command line into a SimConfig, wording refusals and help in Chinese. One
 * table of value options serves twice: it registers each option with QCommandLineParser, and it
 * holds a setter that checks the value and stores it. After parsing, the recognised option names
 * are replayed in command-line order, so each occurrence is applied in turn and a later one
 * overrides an earlier one. A setter returns false on bad input, and ParseOptions stops at the
 * first such option.
 */
#include "SimOptions.h"

#include "ThermocoupleTypes.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <functional>
#include <map>
#include <vector>

namespace {

// Degrees as typed ("25.3", "-1.25") to tenths, read as exact decimal text
// so that 19.95 is 199.5 and not 199.4999..; halves go away from zero.
std::optional<int> Tenths(const QString& text) {
    // The text must match in full: an optional sign, one to five integer digits and any number of
    // decimals. Only the first two decimals are looked at.
    static const QRegularExpression number(QStringLiteral("^([+-]?)(\\d{1,5})(?:\\.(\\d*))?$"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QString decimals = m.captured(3);
    // For "19.95": 19 * 10 + 9 = 199, and the second decimal 5 rounds it up to 200. For "-1.25":
    // 12 rounds up to 13, then becomes -13. For "25." the decimals are empty, giving 250.
    int tenths = m.captured(2).toInt() * 10 + (decimals.isEmpty() ? 0 : decimals[0].digitValue());
    if (decimals.size() > 1 && decimals[1].digitValue() >= 5)
        ++tenths;
    if (m.captured(1) == QLatin1String("-"))
        tenths = -tenths;
    // Limits the result to the int16 range, so the narrowing cast in SetOffset keeps the value.
    if (tenths < -32768 || tenths > 32767)
        return std::nullopt;
    return tenths;
}

// "K" .. "N" in the module's order, or the code 0..7.
std::optional<std::uint16_t> TypeCode(const QString& text) {
    // A letter is tried first, then a single digit from 0 to kLastCode. Text such as "10" is
    // refused by the size check.
    if (text.size() != 1)
        return std::nullopt;
    if (const auto letter = ThermocoupleType::CodeOfLetter(text.at(0)))
        return static_cast<std::uint16_t>(*letter);
    // A character below '0' gives a negative value and other characters give large ones, so the
    // range check rejects both.
    const int digit = text.at(0).unicode() - u'0';
    if (digit >= 0 && digit <= ThermocoupleType::kLastCode)
        return static_cast<std::uint16_t>(digit);
    return std::nullopt;
}

using Setter = std::function<bool(const QString&, SimConfig&)>;

// On failure the target is left unchanged.
bool SetTenths(const QString& v, int& target) {
    const auto t = Tenths(v);
    if (t)
        target = *t;
    return t.has_value();
}

bool SetOffset(const QString& v, std::int16_t& target) {
    int tenths = 0;
    if (!SetTenths(v, tenths))
        return false;
    target = static_cast<std::int16_t>(tenths);
    return true;
}

bool SetType(const QString& v, std::uint16_t& target) {
    const auto code = TypeCode(v);
    if (code)
        target = *code;
    return code.has_value();
}

// Unlike SetType, an invalid value also resets the target to nullopt before reporting failure.
bool SetWired(const QString& v, std::optional<std::uint16_t>& target) {
    target = TypeCode(v);
    return target.has_value();
}

// The faults gathered so far are passed as the base, so repeated --fault options add up. Any
// unrecognised word refuses the option, even though the words it did recognise are already stored
// in c.faults.
bool AddFault(const QString& v, SimConfig& c) {
    const FaultParse parsed = ParseFaults(v, c.faults);
    c.faults = parsed.faults;
    return parsed.errors.isEmpty();
}

// name is the long option without dashes; valueName is the placeholder QCommandLineParser shows
// for the value.
struct ValueOption {
    const char* name;
    const char* valueName;
    Setter set;
};

// The table is built once, and its order only sets the order of registration. Parsing applies
// values in command-line order.
const std::vector<ValueOption>& ValueOptions() {
    static const std::vector<ValueOption> options{
        {"link", "PATH",
         [](const QString& v, SimConfig& c) {
             // An empty path is refused.
             c.linkPath = v;
             return !v.isEmpty();
         }},
        {"control", "FILE",
         [](const QString& v, SimConfig& c) {
             c.controlPath = v;
             return !v.isEmpty();
         }},
        {"baud", "RATE",
         [](const QString& v, SimConfig& c) {
             bool ok = false;
             // A number is accepted only if it is a rate with a baud code; a non-number or an
             // unlisted rate is refused.
             const auto code = ModuleBaud::CodeOfRate(v.toInt(&ok));
             if (ok && code)
                 c.state.baudCode = *code;
             return ok && code.has_value();
         }},
        {"station", "N",
         [](const QString& v, SimConfig& c) {
             bool ok = false;
             const int station = v.toInt(&ok);
             if (!ok || station < 1 || station > 247)
                 return false;
             c.state.station = static_cast<std::uint16_t>(station);
             return true;
         }},
        {"ch1", "C",
         [](const QString& v, SimConfig& c) { return SetTenths(v, c.state.sensorTenths[0]); }},
        {"ch2", "C",
         [](const QString& v, SimConfig& c) { return SetTenths(v, c.state.sensorTenths[1]); }},
        {"ch1-error", "C",
         [](const QString& v, SimConfig& c) { return SetTenths(v, c.state.inputErrorTenths[0]); }},
        {"ch2-error", "C",
         [](const QString& v, SimConfig& c) { return SetTenths(v, c.state.inputErrorTenths[1]); }},
        {"module-temp", "C",
         [](const QString& v, SimConfig& c) { return SetTenths(v, c.state.moduleTenths); }},
        {"offset1", "C",
         [](const QString& v, SimConfig& c) { return SetOffset(v, c.state.offsetTenths[0]); }},
        {"offset2", "C",
         [](const QString& v, SimConfig& c) { return SetOffset(v, c.state.offsetTenths[1]); }},
        {"type1", "T", [](const QString& v, SimConfig& c) { return SetType(v, c.state.type[0]); }},
        {"type2", "T", [](const QString& v, SimConfig& c) { return SetType(v, c.state.type[1]); }},
        {"wired1", "T",
         [](const QString& v, SimConfig& c) { return SetWired(v, c.state.wiredType[0]); }},
        {"wired2", "T",
         [](const QString& v, SimConfig& c) { return SetWired(v, c.state.wiredType[1]); }},
        {"open-sensor", "N",
         [](const QString& v, SimConfig& c) {
             // The value is rewritten as a fault word, so that it goes through the same fault
             // parser as --fault.
             return AddFault(QStringLiteral("open-sensor=") + v, c);
         }},
        {"fault", "WORDS", AddFault},
    };
    return options;
}

// Returns null for anything outside the table, such as help, version and no-drift.
const ValueOption* FindValueOption(const QString& name) {
    for (const ValueOption& option : ValueOptions())
        if (name == QLatin1String(option.name))
            return &option;
    return nullptr;
}

// Single-letter names take one dash and longer ones two, so "h" becomes "-h".
QString Dashed(const QString& name) {
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// QCommandLineParser words its own refusals in English; ours are Chinese and
// name the argument at fault.
QString Refusal(const QCommandLineParser& parser, const QStringList& args) {
    // Checked in order: an unknown option, then a value option left without a value as the last
    // argument, then "--name=value" given to an option that takes no value. Anything else falls
    // back to the parser's own text.
    if (!parser.unknownOptionNames().isEmpty())
        return QStringLiteral("未知选项: %1").arg(Dashed(parser.unknownOptionNames().constFirst()));
    // It takes the next argument as the value whatever it looks like, so
    // only the last one can lack its value.
    if (!args.isEmpty() && args.constLast().startsWith(QLatin1String("--")) &&
        FindValueOption(args.constLast().mid(2)))
        return QStringLiteral("%1 需要一个值").arg(args.constLast());
    for (const QString& arg : args) {
        // The name is the argument up to its first '='. Only the long form with "--" is checked,
        // and mid(2) strips the dashes before the table lookup.
        const QString name = arg.section(QLatin1Char('='), 0, 0);
        if (arg.startsWith(QLatin1String("--")) && arg.contains(QLatin1Char('=')) &&
            !FindValueOption(name.mid(2)))
            return QStringLiteral("%1 不带值: %2").arg(name, arg);
    }
    return parser.errorText();
}

} // namespace

OptionsResult ParseOptions(const QStringList& args) {
    OptionsResult result;
    QCommandLineParser parser;
    // help, version and no-drift take no value, so they are registered outside the value table.
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    const QCommandLineOption noDrift(QStringLiteral("no-drift"));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(noDrift);
    for (const ValueOption& option : ValueOptions())
        parser.addOption(QCommandLineOption(QString::fromLatin1(option.name), QString(),
                                            QString::fromLatin1(option.valueName)));
    // parse() expects the program name first, so a name is put in front. Using parse rather than
    // process keeps Qt from printing its own messages or exiting.
    const bool parsed = parser.parse(QStringList{QStringLiteral("qx57-sim")} + args);
    // Help and version are answered before any error check, so they win even when other arguments
    // are bad.
    if (parser.isSet(help)) {
        result.help = true;
        return result;
    }
    if (parser.isSet(version)) {
        result.version = true;
        return result;
    }
    if (!parsed) {
        result.error = Refusal(parser, args);
        return result;
    }
    // A stray positional argument is refused with the same wording as an unknown option.
    if (!parser.positionalArguments().isEmpty()) {
        result.error =
            QStringLiteral("未知选项: %1").arg(parser.positionalArguments().constFirst());
        return result;
    }
    // In the order given: "--fault none" clears what came before it, and a
    // later value of the same option wins.
    std::map<QString, qsizetype> used;
    // optionNames lists each occurrence in the order found, and used[name] counts occurrences, so
    // each one picks its own value. Example: "--ch1 20 --ch1 21" applies 20 and then 21.
    for (const QString& name : parser.optionNames()) {
        if (name == noDrift.names().constFirst()) {
            result.config.drift = false;
            continue;
        }
        // Never null here: help and version have already returned and no-drift was skipped above,
        // so only table options remain.
        const ValueOption* option = FindValueOption(name);
        const QString value = parser.values(name).at(used[name]++);
        if (!option->set(value, result.config)) {
            result.error = QStringLiteral("%1 的值无效: %2").arg(Dashed(name), value);
            return result;
        }
    }
    // --link is the one required option, checked after everything else has been applied.
    if (result.config.linkPath.isEmpty())
        result.error = QStringLiteral("缺少 --link PATH");
    return result;
}

// The fault syntax help is appended after the option and register summary.
QString HelpText() {
    return QStringLiteral(
               "用法: qx57-sim --link PATH [选项]\n"
               "\n"
               "虚拟 QX57 双通道热电偶温度变送模块. 建立一个伪终端, 在 PATH 处放一个指向它的\n"
               "符号链接, 像真模块一样应答 Modbus-RTU 帧 (地址 00 或本站地址; 功能码 03, 06, 10).\n"
               "只在对方把线路设成模块自己的波特率时才应答, 其他速率下保持沉默.\n"
               "退出时 (包括 Ctrl+C, SIGTERM) 删除链接.\n"
               "\n"
               "选项:\n"
               "  --link PATH         符号链接的位置 (必需). 把工具的串口指向它, 例如\n"
               "                      QX57_PORTS=PATH 时它就是 COM1\n"
               "  --baud RATE         模块的波特率: 300 600 1200 2400 4800 9600 19200 38400\n"
               "                      43000 56000 57600 115200 (默认 9600)\n"
               "  --station N         站地址 1-247 (默认 1)\n"
               "  --ch1 C, --ch2 C    通道1/2 传感器温度, 摄氏度 (默认 25.3 和 26.8)\n"
               "  --ch1-error C, --ch2-error C  通道1/2 的输入误差, 摄氏度, 如 1.7 (默认 0).\n"
               "                      加在读数上, 与真实模块的输入误差一样; 偏移值可将其校正\n"
               "  --module-temp C     模块温度, 摄氏度 (默认 31.5)\n"
               "  --type1 T, --type2 T  热电偶类型 K J R S T E B N 或 0-7 (默认 K)\n"
               "  --wired1 T, --wired2 T  实际接入的热电偶类型 (默认与设定类型相同). 不同时,\n"
               "                      读数是模块按设定类型从接入类型的热电势算出的值,\n"
               "                      冷端为模块温度, 与真实模块接错类型时一样\n"
               "  --offset1 C, --offset2 C  通道偏移值, 摄氏度, 如 1.5 或 -0.8 (默认 0)\n"
               "                      读数 = 传感器温度 + 输入误差 + 偏移值, 另有 ±0.2 的漂移\n"
               "  --no-drift          不漂移, 读数固定 (用于测试)\n"
               "  --open-sensor N     启动时通道 N 断线 (1, 2 或 1,2)\n"
               "  --fault WORDS       启动时就有的故障, 写法同控制文件, 可重复\n"
               "  --control FILE      控制文件: 运行中切换故障 (见下)\n"
               "  --help              显示本说明\n"
               "  --version           显示版本\n"
               "\n"
               "寄存器: 0000 型号(0057) 0001 站地址 0002 固件版本(0102) 0003 波特率代码 0-11\n"
               "  0004 状态(位0/位1: 通道1/2 断线) 0005 模块温度; 0028/0029 通道温度;\n"
               "  01F4/01F5 偏移值 (有符号, 0.1 度); 0258/0259 类型 0-7.\n"
               "  可写: 0001 0003 01F4 01F5 0258 0259. 新站地址立即生效, "
               "新波特率在应答发出后生效.\n"
               "  异常: 01 不支持的功能码; 02 地址不在表内或只读; 03 数量/字节数不对,\n"
               "  类型不在 0-7, 波特率代码不在 0-11. CRC 错的帧不应答.\n"
               "\n"
               "输出: 每听到一帧, 每发出一个应答, 各打印一行:\n"
               "  时间 标签 十六进制 | 含义      标签: 收到 应答 忽略 控制 信息\n"
               "\n") +
           FaultSyntaxHelp();
}

// QX57_VERSION is a string-literal macro joined to the text at compile time.
QString VersionText() {
    return QStringLiteral("qx57-sim " QX57_VERSION "\n");
}
