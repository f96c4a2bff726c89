#include "CtlOptions.h"
#include "CtlSession.h"
#include "ExitCode.h"
#include "Output.h"

#include <QCoreApplication>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

int main(int argc, char* argv[]) {
#ifdef Q_OS_WIN
    // The output is UTF-8; a Windows console shows it so only when told.
    SetConsoleOutputCP(CP_UTF8);
#endif
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qx57ctl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QX57_VERSION));
    QString error;
    const auto options = ParseCtlOptions(app.arguments().mid(1), error);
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
    CtlSession session(*options, out);
    return session.Run();
}
