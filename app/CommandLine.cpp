/*
 * Reads the command line before any application object exists and decides whether the tool runs,
 * prints help or its version, or refuses. HandleCommandLine turns argv into a QStringList, passes
 * it to ParseCommandLine, and prints and returns an exit status for every action but Run. For Run
 * it also checks that some display is named. DisplayFailureExit covers the next step: while it
 * lives, its message handler turns Qt's fatal start message into one line and status 1. It passes
 * every other message to the handler it replaced, and its destructor puts that handler back.
 */
#include "CommandLine.h"

#include <cstdio>
#include <cstdlib>
#include <set>

namespace {

// The options QGuiApplication and QApplication take for themselves, written
// with one dash or two; those with a value take it as the next argument or
// after '='.
const std::set<QString> kQtOptionsWithValue{
    QStringLiteral("platform"),
    QStringLiteral("platformpluginpath"),
    QStringLiteral("platformtheme"),
    QStringLiteral("plugin"),
    QStringLiteral("qwindowgeometry"),
    QStringLiteral("geometry"),
    QStringLiteral("qwindowtitle"),
    QStringLiteral("title"),
    QStringLiteral("qwindowicon"),
    QStringLiteral("icon"),
    QStringLiteral("session"),
    QStringLiteral("display"),
    QStringLiteral("name"),
    QStringLiteral("style"),
    QStringLiteral("stylesheet"),
    QStringLiteral("qmljsdebugger"),
};
// Flags take no value, so "-reverse=1" skips the continue below, is not found among the value
// options and is refused as unknown.
const std::set<QString> kQtFlags{
    QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
    QStringLiteral("dograb"),  QStringLiteral("testability"),
};

// "--style=Fusion" -> "style"; "-reverse" -> "reverse"; "x" -> "".
QString OptionName(const QString& arg) {
    // A lone "-" yields no name and is refused as an unexpected argument; "--" also ends up empty,
    // since nothing is left after the dashes.
    if (!arg.startsWith(QLatin1Char('-')) || arg.size() < 2)
        return QString();
    // Two dashes are tried first, so "-style" and "--style" give the same name.
    const QString bare = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
    // Everything before the first '=', so "-=x" gives an empty name and is refused.
    return bare.section(QLatin1Char('='), 0, 0);
}

CommandLine Refuse(const QString& error) {
    return {CommandLine::Action::Refuse, error};
}

} // namespace

// Arguments are checked left to right and the first decision wins: "x --help" is refused for 'x'.
// A value option without '=' takes the next argument whatever it is, so in "-style -h" the "-h" is
// the style and help is not shown.
CommandLine ParseCommandLine(const QStringList& args) {
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help"))
            return {CommandLine::Action::Help, {}};
        if (arg == QLatin1String("-v") || arg == QLatin1String("--version"))
            return {CommandLine::Action::Version, {}};
        const QString name = OptionName(arg);
        if (name.isEmpty())
            return Refuse(QStringLiteral("unexpected argument '%1' (多余的参数)").arg(arg));
        if (kQtFlags.contains(name) && !arg.contains(QLatin1Char('=')))
            continue;
        if (!kQtOptionsWithValue.contains(name))
            return Refuse(QStringLiteral("unknown option '%1' (未知选项)").arg(arg));
        if (arg.contains(QLatin1Char('=')))
            continue;
        // Steps over the value. "-platform" as the last argument makes i equal the size, so it is
        // refused.
        if (++i == args.size())
            return Refuse(QStringLiteral("option '%1' needs a value (缺少选项的值)").arg(arg));
    }
    // Action Run with an empty error.
    return {};
}

QString UsageText() {
    return QStringLiteral(
        "Usage: qx57 [OPTION]\n"
        "用法: qx57 [选项]\n"
        "\n"
        "Commissioning tool for the QX57 two-channel thermocouple transmitter.\n"
        "QX57 双路热电偶温度变送模块调试软件.\n"
        "\n"
        "  -h, --help      print this help and exit (显示本说明并退出)\n"
        "  -v, --version   print the version and exit (显示版本并退出)\n"
        "\n"
        "Qt's window-system options such as -platform NAME or -style NAME are passed on to Qt.\n"
        "QX57_PORTS=/dev/ttyUSB0,/dev/ttyUSB1 makes these devices COM1, COM2 (串口编号).\n"
        "Settings (设置): $XDG_CONFIG_HOME/qx57/qx57.ini, by default ~/.config/qx57/qx57.ini.\n"
        "Exit status: 0 done, 1 no display, 2 bad command line. See qx57(1).\n");
}

QString VersionText() {
    return QStringLiteral("qx57 " QX57_VERSION "\n");
}

// Only whether something is named, not whether it can be reached. "-platform=xcb" counts too,
// because OptionName drops the part after '='.
bool DisplayNamed(const QStringList& args) {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (!qEnvironmentVariableIsEmpty(variable))
            return true;
    for (const QString& arg : args)
        if (OptionName(arg) == QLatin1String("platform"))
            return true;
    return false;
}

std::optional<int> HandleCommandLine(int argc, char* argv[]) {
    QStringList args;
    // Starts at 1 to leave out the program name; each argument is decoded in the local 8-bit
    // encoding.
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const CommandLine line = ParseCommandLine(args);
    switch (line.action) {
    case CommandLine::Action::Help:
        std::fputs(UsageText().toUtf8().constData(), stdout);
        return 0;
    case CommandLine::Action::Version:
        std::fputs(VersionText().toUtf8().constData(), stdout);
        return 0;
    case CommandLine::Action::Refuse:
        std::fprintf(stderr, "qx57: %s\nTry 'qx57 --help' for more information.\n",
                     line.error.toUtf8().constData());
        // Status 2 is the "bad command line" status the usage text names.
        return 2;
    case CommandLine::Action::Run:
        break;
    }
    // Without this Qt stops with an abort and a hint to reinstall.
    if (!DisplayNamed(args)) {
        std::fputs("qx57: no display (DISPLAY and WAYLAND_DISPLAY are unset): start it in a "
                   "desktop session (未找到图形显示)\n",
                   stderr);
        return 1;
    }
    // No status: the caller goes on to build the application and its windows.
    return std::nullopt;
}

namespace {

// The handler in place before the constructor ran; it gets every non-fatal message and is
// reinstalled by the destructor.
QtMessageHandler g_beforeDisplayGuard = nullptr;

// The display the start tried, for the message: what the environment names.
QByteArray DisplaysNamed() {
    // The platform comes first here. With only DISPLAY=:0 set the text is "DISPLAY=:0". With
    // nothing set the display must have come from a -platform argument, so that word is printed.
    QByteArrayList named;
    for (const char* variable : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"})
        if (!qEnvironmentVariableIsEmpty(variable))
            named << QByteArray(variable) + '=' + qgetenv(variable);
    return named.isEmpty() ? QByteArrayLiteral("-platform") : named.join(", ");
}

// Non-fatal messages go on unchanged, so Qt's warnings before the fatal one still reach the
// terminal.
void ExitOnStartFailure(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        g_beforeDisplayGuard(type, context, text);
        return;
    }
    // Qt's own lines before this one say which platform failed and why.
    std::fprintf(stderr,
                 "qx57: cannot open the display (%s): start it in a desktop session "
                 "(无法连接图形显示)\n",
                 DisplaysNamed().constData());
    // std::_Exit ends the process at once, without atexit handlers or static destructors, so
    // control never returns to Qt's abort.
    std::_Exit(1);
}

} // namespace

DisplayFailureExit::DisplayFailureExit() {
    // Keeps the previous handler so that non-fatal messages and the destructor can use it.
    g_beforeDisplayGuard = qInstallMessageHandler(ExitOnStartFailure);
}

DisplayFailureExit::~DisplayFailureExit() {
    // Hands messages back to the earlier handler once construction is past.
    qInstallMessageHandler(g_beforeDisplayGuard);
}
