/*
 * Turns the words after the program name into CtlOptions and builds the help text. ParseCtlOptions
 * walks the words once. Flags set booleans. Value options take their value from "--name=value" or
 * from the next word through TakeValue, and the numeric ones are checked by TakeNumber against a
 * lambda. Any other word is positional: the first is the command and the rest are its arguments.
 * The first failure returns nullopt with a Chinese message in error. Each long option seen is
 * listed in given, which the session uses to refuse options given with the wrong command.
 */
#include "CtlOptions.h"

#include "BaudRates.h"
#include "ModuleFields.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Gets the value of the option at words[i]. If the word has an '=', the value is the text after
// the first one, so "--tag=" gives an empty value. Otherwise the value is the next word, taken as
// it stands even if it starts with "--", and i is advanced so the caller's loop skips it. Example:
// {"--baud", "19200"} at i=0 gives "19200" and leaves i at 1. An option that is the last word
// fails.
bool TakeValue(const QStringList& words, qsizetype& i, QString& value, QString& error) {
    const QString& word = words[i];
    const qsizetype eq = word.indexOf(u'=');
    if (eq >= 0) {
        value = word.mid(eq + 1);
        return true;
    }
    if (i + 1 >= words.size()) {
        error = QStringLiteral("选项 %1 缺少取值").arg(word);
        return false;
    }
    value = words[++i];
    return true;
}

// The option's value as a number that `fits`; nullopt with `error` set
// otherwise (`refusal` says what fits, %1 the value given).
template <typename Fits>
std::optional<double> TakeNumber(const QStringList& words, qsizetype& i, const QString& refusal,
                                 Fits fits, QString& error) {
    QString value;
    if (!TakeValue(words, i, value, error))
        return std::nullopt;
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !fits(number)) {
        error = refusal.arg(value);
        return std::nullopt;
    }
    return number;
}

// "-2" and "-0.5" are values (a negative offset), not options.
bool IsNumber(const QString& word) {
    // The whole word must parse as a double, so "-1e3" counts as a value too.
    bool number = false;
    word.toDouble(&number);
    return number;
}

} // namespace

std::optional<CtlOptions> ParseCtlOptions(const QStringList& words, QString& error) {
    CtlOptions options;
    // The options that take text as it stands; `required`: not empty.
    struct TextOption {
        QString* value;
        bool required;
    };
    // Each text option and the field it fills through the pointer. They are looked up by the part
    // of the word before '=', so "--port=COM3" and "--port COM3" both match.
    const std::map<QString, TextOption> textOptions{
        {QStringLiteral("--port"), {&options.port, true}},
        {QStringLiteral("--tag"), {&options.tag, false}},
        {QStringLiteral("--note"), {&options.note, false}},
        {QStringLiteral("--store"), {&options.store, false}},
        {QStringLiteral("--pdf"), {&options.pdf, true}},
    };
    QStringList positional;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words[i];
        // name is the word up to its first '=', or the whole word if there is none. Flags are
        // compared with the whole word, so "--json=1" matches no flag and ends as an unknown
        // option.
        const QString name = word.section(u'=', 0, 0);
        QString value;
        // This runs before any other check, so flags such as --json and --help land in given too.
        // The size test keeps a lone "--" out. Words consumed as values are skipped by the loop
        // and never recorded.
        if (name.startsWith(QLatin1String("--")) && name.size() > 2)
            options.given << name;
        // Every word after a bare "--" is positional, even one starting with '-'.
        if (word == QLatin1String("--")) {
            positional << words.mid(i + 1);
            break;
        } else if (word == QLatin1String("-h") || word == QLatin1String("--help")) {
            options.help = true;
        } else if (word == QLatin1String("--version")) {
            options.version = true;
        } else if (word == QLatin1String("--json")) {
            options.json = true;
        } else if (word == QLatin1String("--trace")) {
            options.trace = true;
        } else if (word == QLatin1String("--each")) {
            options.each = true;
        } else if (word == QLatin1String("--csv")) {
            options.csv = true;
        } else if (word == QLatin1String("--no-record")) {
            options.noRecord = true;
        } else if (const auto text = textOptions.find(name); text != textOptions.end()) {
            if (!TakeValue(words, i, *text->second.value, error))
                return std::nullopt;
            // A required option refuses an empty value, as in "--pdf=" or "--port """. Optional
            // ones such as --tag may be empty.
            if (text->second.required && text->second.value->isEmpty()) {
                error = QStringLiteral("%1 不能为空").arg(name);
                return std::nullopt;
            }
        } else if (name == QLatin1String("--since")) {
            if (!TakeValue(words, i, value, error))
                return std::nullopt;
            // Only the ISO form YYYY-MM-DD parses. Anything else gives an invalid date, which is
            // refused.
            options.since = QDate::fromString(value, Qt::ISODate);
            if (!options.since->isValid()) {
                error = QStringLiteral("--since 应为日期 YYYY-MM-DD: %1").arg(value);
                return std::nullopt;
            }
        } else if (name == QLatin1String("--baud")) {
            if (!TakeValue(words, i, value, error))
                return std::nullopt;
            bool ok = false;
            // toInt refuses non-integers such as "9600.0". The rate must also have a module code
            // in ModuleBaud::CodeOfRate. Both cases give the same message.
            options.baud = value.toInt(&ok);
            if (!ok || !ModuleBaud::CodeOfRate(options.baud)) {
                error = QStringLiteral("模块没有波特率 %1").arg(value);
                return std::nullopt;
            }
        } else if (name == QLatin1String("--interval")) {
            const auto seconds = TakeNumber(
                words, i, QStringLiteral("--interval 须在 0.1 到 86400 秒之间: %1"),
                [](double n) { return n >= 0.1 && n <= 86400; }, error);
            if (!seconds)
                return std::nullopt;
            // Seconds are turned into milliseconds, rounded to the nearest. 0.25 gives 250 and 0.1
            // gives 100. The top of the range, 86400, gives 86400000, which still fits an int.
            options.intervalMs = static_cast<int>(std::lround(*seconds * 1000));
        } else if (name == QLatin1String("--reference")) {
            // Any finite number is accepted, negatives included. isfinite refuses any infinity or
            // NaN the conversion yields.
            options.reference = TakeNumber(
                words, i, QStringLiteral("--reference 须是温度 (℃): %1"),
                [](double n) { return std::isfinite(n); }, error);
            if (!options.reference)
                return std::nullopt;
        } else if (name == QLatin1String("--channel")) {
            const auto channel = TakeNumber(
                words, i, QStringLiteral("--channel 须是 1 或 2: %1"),
                [](double n) { return n == 1 || n == 2; }, error);
            if (!channel)
                return std::nullopt;
            // The lambda accepts exactly 1 or 2, so "1.0" passes and casts to 1, while "1.5" is
            // refused.
            options.channel = static_cast<int>(*channel);
        } else if (word.startsWith(u'-') && word.size() > 1 && !IsNumber(word)) {
            error = QStringLiteral("未知选项: %1").arg(word);
            return std::nullopt;
        } else {
            positional << word;
        }
    }
    // given keeps first appearances in order. A repeated option is listed once, and for value
    // options its last value stays in the field.
    options.given.removeDuplicates();
    // With no positional words, command stays empty, and CtlSession::Run reports that as a usage
    // error.
    if (!positional.isEmpty()) {
        options.command = positional.takeFirst();
        options.args = positional;
    }
    return options;
}

QString CtlHelp() {
    // The profile's keys come from the table of fields.
    QString keys = ProfileKeys().join(QStringLiteral(", "));
    // Breaks the key list once, at the first space at or after index 20, so that the continuation
    // is indented to the help's description column. A list with no such space stays on one line. A
    // long list still gets only the one break.
    const qsizetype wrap = keys.indexOf(u' ', 20);
    if (wrap > 0)
        keys.replace(wrap, 1, QStringLiteral("\n                       "));
    // The whole text is one template, and its %1 is the key list from above.
    return QStringLiteral(
               "用法: qx57ctl [--port COMn|路径] [--baud 波特率] [--json] [--trace] "
               "[--store 地址] 命令 ...\n"
               "\n"
               "在终端, 脚本或生产台上调试 QX57 双通道热电偶温度变送器.\n"
               "\n"
               "命令:\n"
               "  read 项目            读取并显示. 项目: ch1, ch2, temps, module-temp, offsets,\n"
               "                       types, station, baud, all. 通道温度按设定类型核对范围,\n"
               "                       超出工作范围或不可能的读数在值后注明 (只是警告)\n"
               "  set 项目 值          写入, 再读回核对. 项目: ch1-offset, ch2-offset (℃,\n"
               "                       设置范围为 -12.8~12.7, 取到 0.1; 超出范围时警告, "
               "仍照样写入),\n"
               "                       ch1-type, ch2-type (K J R S T E B N), station (0~65535),\n"
               "                       baud (模块的波特率, 不支持43000). 舍入的值在标准错误上说明\n"
               "  find                 在 COM1~COM16 上以各波特率查找模块 (与窗口的自动查找相同);\n"
               "                       进度写到标准错误\n"
               "  apply 配置文件       先读出模块的全部数值, 再按 INI 配置文件 [module] 节写入\n"
               "                       与模块不同的 %1\n"
               "                       (波特率最后写; 模块已有的值不写, 在标准错误上以\n"
               "                       \"未改动:\" 列出), 全部读回核对.\n"
               "                       模块拒绝或未确认某项写入时即停止, 其后各项 (波特率在内)\n"
               "                       都不写入, 并列出已写入和未写入的项目.\n"
               "                       每个模块存一份调试记录 (调试前, 写入, 调试后, 读数);\n"
               "                       --tag 位号 (用 --each 时 {n} 换成模块序号), --note 备注,\n"
               "                       --no-record 不存记录\n"
               "  apply 配置文件 --each\n"
               "                       生产台: 逐个调试模块. 模块取下后, 下一个模块以 --baud\n"
               "                       应答 (或按回车) 即开始; 每个模块输出一行, 结尾 OK 或 "
               "FAILED.\n"
               "                       输入结束或 Ctrl+C 时, 手上的模块完成后停止\n"
               "  ports                列出各 COM 编号及其设备, /dev/serial/by-id 名称, 适配器的\n"
               "                       厂商, 型号和序列号 (与窗口串口列表的提示相同)\n"
               "  watch [--interval 秒] [--csv]\n"
               "                       持续读取两个通道和模块温度, 每次一行, 直到 Ctrl+C;\n"
               "                       --csv 输出与窗口趋势导出相同的列\n"
               "  records [--tag 位号] [--since YYYY-MM-DD]\n"
               "                       列出调试记录, 最新的在前, 每条一行, 以记录标识开头;\n"
               "                       位号包含所给文字 (不分大小写), 或在该日 (本地时间) 及以后\n"
               "  report 标识 --pdf 文件\n"
               "                       把一条记录的调试报告 (与窗口打印的相同, 一页 A4)\n"
               "                       写成 PDF 文件\n"
               "  check types [--reference 温度] [--channel N]\n"
               "                       类型核对: 由读数和模块温度 (冷端) 算出端子电压, 列出其余\n"
               "                       七种类型由同一电压得出的读数及是否在其范围内; 给出参考\n"
               "                       温度时按接近程度排列, 并指出相符的类型\n"
               "  check short 通道     短接检查: 用铜导线短接通道输入端, 读数应在模块温度\n"
               "                       ±(1.0℃ + 2级允差) 内稳定. 通过退出 0, 未通过退出 1\n"
               "  check polarity 通道  极性检查: 加热测量端, 60 秒内读数应上升至少 2℃;\n"
               "                       下降即极性接反. 通过退出 0, 未通过退出 1.\n"
               "                       两项检查每秒读取一次, Ctrl+C 或输入结束时中止\n"
               "\n"
               "选项:\n"
               "  --port COMn|路径     串口: COM 编号 (与窗口相同, 可由 QX57_PORTS 指定) "
               "或设备路径;\n"
               "                       省略时使用唯一存在的串口\n"
               "  --baud 波特率        串口波特率, 默认 9600\n"
               "  --json               每个结果或读数输出一个 JSON 对象 (JSON Lines)\n"
               "  --trace              把收发的每一帧以 \"发送:\" / \"接收:\" "
               "十六进制行写到标准错误\n"
               "  --store 地址         记录存到共享的 PostgreSQL 服务器:\n"
               "                       postgresql://用户@主机[:端口]/数据库; 密码只从 ~/.pgpass\n"
               "                       或 PGPASSWORD 取. 省略时存在本机文件\n"
               "                       ($XDG_DATA_HOME/qx57/records.sqlite). 服务器连不上或\n"
               "                       10 秒内不应答时, 记录留在本机文件, 下次保存时一并发送\n"
               "  -h, --help           显示本帮助\n"
               "  --version            显示版本\n"
               "\n"
               "退出状态:\n"
               "  0  成功\n"
               "  1  模块拒绝, 或核对不符\n"
               "  2  用法错误\n"
               "  3  模块无应答\n"
               "  4  串口错误: 不存在, 被占用, 无权限 (附 dialout 提示), 或断开\n"
               "  5  记录: 调试无误但记录未能保存, 或记录无法列出, 读取, 写成报告\n"
               "\n"
               "详见 man qx57ctl.\n")
        .arg(keys);
}
