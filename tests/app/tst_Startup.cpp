// Start-up of the real binary on a desktop, X11 with a window manager and
// headless Wayland: the splash comes first, then the main window, then the
// splash goes; then a read through the window reaches the virtual module;
// then SIGTERM, as at logout, ends it as the close box does: status 0, the
// port closed and its lock gone. Only the order is checked; the times go to
// bench/bench_startup.

#include "SimProcess.h"
#include "StartupRun.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <unistd.h>

class StartupTest : public QObject {
    Q_OBJECT

private slots:
    void splashHandsOverAndAReadWorks_data();
    void splashHandsOverAndAReadWorks();
};

void StartupTest::splashHandsOverAndAReadWorks_data() {
    QTest::addColumn<StartupRun::Desktop>("desktop");
    QTest::newRow("X11") << StartupRun::Desktop::X11;
    QTest::newRow("Wayland") << StartupRun::Desktop::Wayland;
}

void StartupTest::splashHandsOverAndAReadWorks() {
    QFETCH(StartupRun::Desktop, desktop);
    if (desktop == StartupRun::Desktop::X11) {
        const QString missing = StartupRun::MissingProgram();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing + QStringLiteral(" is not installed")));
    }
    QVERIFY2(!qEnvironmentVariableIsEmpty("QX57_SIM"), "the virtual module is not built");

    SimProcess sim({"--baud", "9600", "--station", "7", "--no-drift"});
    QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
    StartupRun run(desktop);
    // COM1 at 9600, as a technician's last "打开" left them.
    QVERIFY(QDir().mkpath(run.ConfigHome() + QStringLiteral("/qx57")));
    {
        QSettings store(run.ConfigHome() + QStringLiteral("/qx57/qx57.ini"), QSettings::IniFormat);
        store.setValue(QStringLiteral("Config/ComPort"), QStringLiteral("0"));
        store.setValue(QStringLiteral("Config/Baudrate"), QStringLiteral("5"));
    }
    // Nothing outside the tool can click on Wayland; this input plugin clicks
    // "打开" and the station's "读取" once the main window is on screen.
    run.SetEnvironment(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(QX57_DRIVER_PLUGINS));
    run.SetEnvironment(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("qx57readdriver"));
    QTemporaryDir locks;
    run.SetEnvironment(QStringLiteral("QX57_LOCK_DIR"), locks.path());
    const QString lock = locks.filePath("LCK.." + QFileInfo(sim.LinkPath()).fileName());
    QString error;
    if (!run.Start(QStringLiteral(QX57_BINARY), sim.LinkPath(), &error)) {
        if (desktop == StartupRun::Desktop::Wayland && run.DesktopFailed())
            QSKIP(qPrintable(error));
        QFAIL(qPrintable(error));
    }
    const auto trace = [&run] {
        return run.Lines().join(QLatin1Char('|')) + QLatin1Char('\n') +
               run.OtherOutput().join(QLatin1Char('\n'));
    };

    const QString splashShown = QStringLiteral("shown frmSplash");
    const QString mainShown = QStringLiteral("shown frmMain");
    const QString splashHidden = QStringLiteral("hidden frmSplash");
    QVERIFY2(run.WaitForLine(splashHidden, 60000), qPrintable(trace()));

    const QStringList& lines = run.Lines();
    QVERIFY(lines.contains(splashShown));
    QVERIFY(lines.contains(mainShown));
    QVERIFY2(lines.indexOf(splashShown) < lines.indexOf(mainShown), qPrintable(trace()));
    QVERIFY2(lines.indexOf(mainShown) < lines.indexOf(splashHidden), qPrintable(trace()));
    QVERIFY2(!lines.contains(QStringLiteral("hidden frmMain")), qPrintable(trace()));

    QVERIFY2(run.WaitForLine(QStringLiteral("read fhGPRSaddr=7"), 30000), qPrintable(trace()));

    QFile held(lock);
    QVERIFY2(held.open(QIODevice::ReadOnly), "no lock on the open port");
    const qint64 pid = held.readAll().trimmed().toLongLong();
    QVERIFY(pid > 0 && pid != ::getpid()); // qx57's own
    run.Signal(SIGTERM);
    QVERIFY2(run.WaitForExit(30000), qPrintable(trace()));
    QCOMPARE(run.ExitCode(), 0);
    QVERIFY2(!QFile::exists(lock), "the lock outlived the tool");
    QVERIFY2(run.Lines().contains(QStringLiteral("hidden frmMain")), qPrintable(trace()));
}

QTEST_GUILESS_MAIN(StartupTest)
#include "tst_Startup.moc"
