#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

// What the command line asks for. It is read before QApplication exists, so
// that --help and --version work on a machine without a display.
struct CommandLine {
    enum class Action { Run, Help, Version, Refuse };
    Action action = Action::Run;
    QString error; // for Refuse: what was wrong, one line
};

// The arguments without the program name. Qt's own window-system options
// (-platform NAME, -style NAME, -reverse, ...) are left for QApplication.
CommandLine ParseCommandLine(const QStringList& args);

QString UsageText();
QString VersionText();

// True when a window system is named: DISPLAY, WAYLAND_DISPLAY or
// QT_QPA_PLATFORM in the environment, or -platform among the arguments.
bool DisplayNamed(const QStringList& args);

// Everything that happens before the windows: prints the help or the version,
// refuses a bad command line, stops where no display is named. Returns the
// exit status then, or nothing when the tool should start.
std::optional<int> HandleCommandLine(int argc, char* argv[]);

// While it lives, a start that cannot reach the display it names (a stale
// DISPLAY in an ssh session, a compositor that has gone) ends with one line
// and status 1, as a missing display does, instead of Qt's abort and its
// hint to reinstall. It is meant to live across QApplication's construction
// only: after that a fatal message is a fault and aborts as usual.
class DisplayFailureExit {
public:
    DisplayFailureExit();
    ~DisplayFailureExit();
    DisplayFailureExit(const DisplayFailureExit&) = delete;
    DisplayFailureExit& operator=(const DisplayFailureExit&) = delete;
};
