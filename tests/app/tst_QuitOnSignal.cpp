// SIGTERM, SIGINT and SIGHUP end the application as the close box does: every
// window gets its close event, and the event loop ends with status 0.
#include "CountingWindow.h"
#include "QuitOnSignal.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QtTest>
#include <csignal>

class TestQuitOnSignal : public QObject {
    Q_OBJECT
private slots:
    void signalClosesWindowsAndEndsTheLoop_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    void signalClosesWindowsAndEndsTheLoop() {
        QFETCH(int, signal);
        const QuitOnSignal quit;
        CountingWindow window;
        window.show();
        // Raised from inside the loop, as a signal from outside would land.
        QTimer::singleShot(0, [signal] { std::raise(signal); });
        // A loop that is never ended makes the test fail here, not hang.
        QTimer::singleShot(10000, [] { QCoreApplication::exit(99); });
        QCOMPARE(QApplication::exec(), 0);
        QCOMPARE(window.closes, 1);
        QVERIFY(!window.isVisible());
    }

    void withoutItTheDefaultActionIsBack() {
        { const QuitOnSignal quit; }
        struct sigaction current {};
        QCOMPARE(::sigaction(SIGTERM, nullptr, &current), 0);
        QVERIFY(current.sa_handler == SIG_DFL);
    }
};

QTEST_MAIN(TestQuitOnSignal)
#include "tst_QuitOnSignal.moc"
