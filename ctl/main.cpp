#include "CtlOptions.h"
#include "CtlSession.h"
#include "ExitCode.h"
#include "Output.h"
#include "ReportPdf.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <memory>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// `report` paints a page and needs Qt Gui, drawn off any screen; every
// other command starts as quickly as Qt Core alone allows.
std::unique_ptr<QCoreApplication> MakeApplication(int& argc, char* argv[]) {
    QStringList words;
    for (int i = 1; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);
    QString unused;
    const auto options = ParseCtlOptions(words, unused);
    if (options && options->command == QLatin1String("report")) {
#ifndef Q_OS_WIN
        // No display needed. Windows' own platform needs none either, and
        // is the one the package ships.
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
        return std::make_unique<QGuiApplication>(argc, argv);
    }
    return std::make_unique<QCoreApplication>(argc, argv);
}

} // namespace

int main(int argc, char* argv[]) {
#ifdef Q_OS_WIN
    // The output is UTF-8; a Windows console shows it so only when told.
    SetConsoleOutputCP(CP_UTF8);
#endif
    const auto app = MakeApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qx57ctl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QX57_VERSION));
    QString error;
    const auto options = ParseCtlOptions(QCoreApplication::arguments().mid(1), error);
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
    CtlSession session(*options, out, WriteReportPdf);
    return session.Run();
}
