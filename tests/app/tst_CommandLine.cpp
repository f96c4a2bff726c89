// The command line of the real binaries, as a user in a terminal meets it:
// help and version print and end without a window (no display at all is
// needed), a wrong option is refused with status 2, and a missing display is
// one line and status 1, never Qt's abort.
#include "ProgramRun.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Outcome {
    int status = -1;
    QString out;
    QString err;
};

// This environment with no display of any kind named, settings in
// `configPath`, plus the `extra` variables ("NAME=value").
QProcessEnvironment NoDisplay(const QString& configPath, const QStringList& extra) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configPath);
    for (const QString& assignment : extra)
        env.insert(assignment.section(u'=', 0, 0), assignment.section(u'=', 1));
    return env;
}

// Runs `binary` with no display named, plus the `extra` variables.
Outcome Run(const QString& binary, const QStringList& args, const QStringList& extra = {}) {
    QTemporaryDir config;
    const ProgramRun run = RunProgram(binary, args, NoDisplay(config.path(), extra), 20000);
    Outcome outcome;
    if (!run.ended) {
        outcome.err = QStringLiteral("<still running>");
        return outcome;
    }
    outcome.status = run.crashed ? -2 : run.exitCode;
    outcome.out = QString::fromUtf8(run.out);
    outcome.err = QString::fromUtf8(run.err);
    return outcome;
}

const QString kTool = QStringLiteral(QX57_BINARY);
const QString kSim = QStringLiteral(QX57_SIM_BINARY);

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void answersAndRefusals_data() {
        QTest::addColumn<QString>("binary");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out"); // a line stdout starts with, or exactly "" for none
        QTest::addColumn<QString>("err"); // text stderr holds, or exactly "" for none
        const QString version = QStringLiteral("qx57 " QX57_VERSION "\n");
        QTest::newRow("--help") << kTool << QStringList{"--help"} << 0 << "Usage: qx57"
                                << "";
        QTest::newRow("-h") << kTool << QStringList{"-h"} << 0 << "Usage: qx57"
                            << "";
        QTest::newRow("--version") << kTool << QStringList{"--version"} << 0 << version << "";
        QTest::newRow("-v") << kTool << QStringList{"-v"} << 0 << version << "";
        QTest::newRow("Qt's option and its value pass")
            << kTool << QStringList{"-style", "Fusion", "--version"} << 0 << version << "";
        QTest::newRow("unknown option") << kTool << QStringList{"--bogus"} << 2 << ""
                                        << "unknown option '--bogus'";
        QTest::newRow("unknown short option") << kTool << QStringList{"-x"} << 2 << ""
                                              << "unknown option '-x'";
        QTest::newRow("stray argument") << kTool << QStringList{"COM1"} << 2 << ""
                                        << "unexpected argument 'COM1'";
        QTest::newRow("Qt's option without its value") << kTool << QStringList{"-style"} << 2 << ""
                                                       << "needs a value";
        QTest::newRow("sim --version") << kSim << QStringList{"--version"} << 0
                                       << QStringLiteral("qx57-sim " QX57_VERSION "\n") << "";
        QTest::newRow("sim -v") << kSim << QStringList{"-v"} << 0
                                << QStringLiteral("qx57-sim " QX57_VERSION "\n") << "";
    }
    void answersAndRefusals() {
        QFETCH(QString, binary);
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const Outcome run = Run(binary, args);
        QVERIFY2(
            run.status == status,
            qPrintable(QStringLiteral("status %1\n%2%3").arg(run.status).arg(run.out, run.err)));
        if (out.isEmpty())
            QCOMPARE(run.out, QString());
        else if (out.endsWith(u'\n'))
            QCOMPARE(run.out, out);
        else
            QVERIFY2(run.out.startsWith(out), qPrintable(run.out));
        if (err.isEmpty())
            QCOMPARE(run.err, QString());
        else
            QVERIFY2(run.err.contains(err), qPrintable(run.err));
        if (status == 2)
            QVERIFY(run.err.contains(QStringLiteral("--help")));
    }

    void helpNamesEveryOption() {
        const Outcome run = Run(kTool, {"--help"});
        for (const char* option : {"-h, --help", "-v, --version", "-platform", "QX57_PORTS"})
            QVERIFY2(run.out.contains(QLatin1String(option)), option);
    }

    void noDisplayIsOneLineAndStatusOne() {
        const Outcome run = Run(kTool, {});
        QCOMPARE(run.status, 1);
        QCOMPARE(run.out, QString());
        QCOMPARE(run.err.count(u'\n'), 1);
        QVERIFY2(run.err.startsWith(QStringLiteral("qx57: no display")), qPrintable(run.err));
        QVERIFY(!run.err.contains(QStringLiteral("Reinstalling")));
    }

    // A display that is named but cannot be reached (a stale DISPLAY over
    // ssh): Qt's own lines say why, then one line of ours and status 1, never
    // Qt's abort and its hint to reinstall.
    void unreachableDisplayIsStatusOne() {
        int free = 90;
        while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(free)) ||
               QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(free)))
            ++free;
        QTemporaryDir runtime; // no compositor's socket in it
        const Outcome run = Run(kTool, {},
                                {QStringLiteral("DISPLAY=:%1").arg(free),
                                 QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path()});
        QCOMPARE(run.status, 1);
        QCOMPARE(run.out, QString());
        const QString last = run.err.trimmed().section(u'\n', -1);
        QVERIFY2(last.startsWith(
                     QStringLiteral("qx57: cannot open the display (DISPLAY=:%1)").arg(free)),
                 qPrintable(run.err));
        QVERIFY2(!run.err.contains(QStringLiteral("Reinstalling")), qPrintable(run.err));
    }

    // A platform named in the environment or on the command line is a display:
    // the tool starts and runs until it is stopped.
    void aNamedPlatformStartsTheTool_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("env");
        QTest::newRow("QT_QPA_PLATFORM")
            << QStringList{} << QStringList{"QT_QPA_PLATFORM=offscreen"};
        QTest::newRow("-platform") << QStringList{"-platform", "offscreen"} << QStringList{};
    }
    void aNamedPlatformStartsTheTool() {
        QFETCH(QStringList, args);
        QFETCH(QStringList, env);
        QTemporaryDir config;
        const QProcessEnvironment environment =
            NoDisplay(config.path(), QStringList{"QX57_PORTS=" + config.path() + "/none",
                                                 "QT_LOGGING_RULES=qx57.windows.debug=true"} +
                                         env);
        QProcess tool;
        tool.setProcessEnvironment(environment);
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(kTool, args);
        QVERIFY(tool.waitForStarted());
        QByteArray output;
        QTRY_VERIFY2_WITH_TIMEOUT((output += tool.readAll()).contains("shown frmSplash"),
                                  output.constData(), 20000);
        QCOMPARE(tool.state(), QProcess::Running);
        tool.terminate();
        if (!tool.waitForFinished(10000)) {
            tool.kill();
            tool.waitForFinished();
        }
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_CommandLine.moc"
