#include "CtlMain.h"
#include "CtlOptions.h"
#include "ExitCode.h"
#include "Output.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// `report` paints a page on Qt Gui, which qx57ctl does not link: loading
// Gui's libraries at every start would double the start-up of every
// command. The report is written by qx57ctl-report, beside qx57ctl or in
// the package's libexec folder.
QString ReportProgram() {
    const QDir here(QCoreApplication::applicationDirPath());
    const QString name = QStringLiteral("qx57ctl-report")
#ifdef Q_OS_WIN
                         + QStringLiteral(".exe")
#endif
        ;
    for (const QString& place :
         {here.filePath(name), here.filePath(QStringLiteral("../libexec/qx57/") + name)})
        if (QFileInfo(place).isExecutable())
            return QDir::cleanPath(place);
    return {};
}

int RunReportProgram() {
    const QString program = ReportProgram();
    if (program.isEmpty()) {
        Output(false).Message(QStringLiteral("找不到报告程序 qx57ctl-report: 请重新安装 qx57ctl"));
        return ExitCode::kNotRecorded;
    }
    QProcess report;
    report.setProcessChannelMode(QProcess::ForwardedChannels);
    report.setInputChannelMode(QProcess::ForwardedInputChannel);
    report.start(program, QCoreApplication::arguments().mid(1));
    if (!report.waitForFinished(-1) || report.exitStatus() != QProcess::NormalExit) {
        Output(false).Message(
            QStringLiteral("报告程序 %1 未能运行: %2").arg(program, report.errorString()));
        return ExitCode::kNotRecorded;
    }
    return report.exitCode();
}

bool IsReport() {
    QString unused;
    const auto options = ParseCtlOptions(QCoreApplication::arguments().mid(1), unused);
    return options && !options->help && !options->version &&
           options->command == QLatin1String("report");
}

} // namespace

int main(int argc, char* argv[]) {
#ifdef Q_OS_WIN
    // The output is UTF-8; a Windows console shows it so only when told.
    SetConsoleOutputCP(CP_UTF8);
#endif
    KeepQtQuiet();
    const QCoreApplication app(argc, argv);
    if (IsReport())
        return RunReportProgram();
    return CtlMain({});
}
