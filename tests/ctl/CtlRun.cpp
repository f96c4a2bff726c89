#include "CtlRun.h"

QString CtlProgram() {
    return QStringLiteral(QX57CTL_BINARY);
}

QProcessEnvironment CtlEnvironment(const QString& ports) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (ports.isNull())
        env.remove(QStringLiteral("QX57_PORTS"));
    else
        env.insert(QStringLiteral("QX57_PORTS"), ports);
    return env;
}

QStringList Lines(const QByteArray& bytes) {
    QStringList lines = QString::fromUtf8(bytes).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

CtlRun RunCtl(const QStringList& args, const QString& ports, int timeoutMs) {
    QProcess process;
    process.setProcessEnvironment(CtlEnvironment(ports));
    process.start(CtlProgram(), args);
    process.closeWriteChannel();
    CtlRun run;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        run.err << QStringLiteral("(did not end within %1 ms)").arg(timeoutMs);
        return run;
    }
    run.exit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = Lines(process.readAllStandardOutput());
    run.err = Lines(process.readAllStandardError());
    return run;
}
