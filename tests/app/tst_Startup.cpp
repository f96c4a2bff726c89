// Start-up of the real binary on an X server: the splash comes first, then the
// main window, then the splash goes. Only the order is checked; the times go
// to bench/bench_startup.

#include "PtyPair.h"
#include "StartupRun.h"

#include <QtTest>

class StartupTest : public QObject {
    Q_OBJECT

private slots:
    void splashHandsOverToMainWindow();
};

void StartupTest::splashHandsOverToMainWindow() {
    const QString missing = StartupRun::MissingProgram();
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing + QStringLiteral(" is not installed")));

    // One port, so the main window's load finds something to list.
    PtyPair pty;
    QVERIFY(pty.IsValid());
    StartupRun run;
    QString error;
    QVERIFY2(run.Start(QStringLiteral(QX57_BINARY), pty.SlavePath(), &error), qPrintable(error));

    const QString splashShown = QStringLiteral("shown frmSplash");
    const QString mainShown = QStringLiteral("shown frmMain");
    const QString splashHidden = QStringLiteral("hidden frmSplash");
    QVERIFY2(run.WaitForLine(splashHidden, 60000),
             qPrintable(run.Lines().join(QLatin1Char('|')) + QLatin1Char('\n') +
                        run.OtherOutput().join(QLatin1Char('\n'))));

    const QStringList& lines = run.Lines();
    QVERIFY(lines.contains(splashShown));
    QVERIFY(lines.contains(mainShown));
    QVERIFY2(lines.indexOf(splashShown) < lines.indexOf(mainShown), qPrintable(lines.join('|')));
    QVERIFY2(lines.indexOf(mainShown) < lines.indexOf(splashHidden), qPrintable(lines.join('|')));
    QVERIFY2(!lines.contains(QStringLiteral("hidden frmMain")), qPrintable(lines.join('|')));
}

QTEST_GUILESS_MAIN(StartupTest)
#include "tst_Startup.moc"
