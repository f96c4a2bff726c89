// Start-up of the real binary on a desktop, X11 with a window manager and
// headless Wayland: the splash comes first, then the main window, then the
// splash goes; then a read through the window reaches the virtual module.
// Only the order is checked; the times go to bench/bench_startup.

#include "SimProcess.h"
#include "StartupRun.h"

#include <QDir>
#include <QSettings>
#include <QtTest>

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
}

QTEST_GUILESS_MAIN(StartupTest)
#include "tst_Startup.moc"
