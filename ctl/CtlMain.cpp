/*
 * Runs one invocation of the tool once its application object exists. It names the application,
 * parses the words after the program name, and answers bad options, --help and --version itself.
 * Otherwise it hands the options, the output and the report writer to a CtlSession, whose Run
 * gives the exit status.
 */
#include "CtlMain.h"

#include "CtlOptions.h"
#include "ExitCode.h"
#include "Output.h"

#include <QCoreApplication>
#include <QLoggingCategory>

int CtlMain(const ReportWriter& writeReport) {
    QCoreApplication::setApplicationName(QStringLiteral("qx57ctl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QX57_VERSION));
    QString error;
    const auto options = ParseCtlOptions(QCoreApplication::arguments().mid(1), error);
    // JSON output is on only when the options parsed and asked for it, so a parse error is always
    // plain text.
    const Output out(options && options->json);
    if (!options) {
        out.Message(error);
        out.Message(QStringLiteral("用 qx57ctl --help 查看用法."));
        return ExitCode::kUsage;
    }
    if (options->help) {
        out.Line(CtlHelp().trimmed());
        return ExitCode::kSuccess;
    }
    if (options->version) {
        out.Line(QStringLiteral("qx57ctl " QX57_VERSION));
        return ExitCode::kSuccess;
    }
    CtlSession session(*options, out, writeReport);
    return session.Run();
}

void KeepQtQuiet() {
    // Such as "XDG_RUNTIME_DIR not set" under cron or ssh, or the database
    // driver's words about a server that stopped answering.
    QLoggingCategory::setFilterRules(QStringLiteral("*.warning=false\n*.critical=false"));
}
