// The end of a Windows session (WM_ENDSESSION, which Windows sends every
// top-level window at log-off) ends the application as the close box does:
// every window gets its close event, and the event loop ends with status 0.
// A session that goes on after all changes nothing.
#include "CountingWindow.h"
#include "QuitOnSignal.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <windows.h>

namespace {

// A message as the Windows platform hands it to the native event filters.
bool Deliver(UINT message, WPARAM wParam) {
    MSG msg{};
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = ENDSESSION_LOGOFF;
    qintptr result = 0;
    return QAbstractEventDispatcher::instance()->filterNativeEvent("windows_generic_MSG", &msg,
                                                                   &result);
}

} // namespace

class TestQuitOnSessionEnd : public QObject {
    Q_OBJECT
private slots:
    void sessionEndClosesWindowsAndEndsTheLoop() {
        const QuitOnSignal quit;
        CountingWindow first;
        CountingWindow second;
        first.show();
        second.show();
        // Windows tells each top-level window; the second telling finds
        // the work done.
        QTimer::singleShot(0, [] {
            QVERIFY(Deliver(WM_ENDSESSION, TRUE));
            Deliver(WM_ENDSESSION, TRUE);
        });
        QTimer::singleShot(10000, [] { QCoreApplication::exit(99); });
        QCOMPARE(QApplication::exec(), 0);
        QCOMPARE(first.closes, 1);
        QCOMPARE(second.closes, 1);
        QVERIFY(!first.isVisible());
    }

    void sessionThatGoesOnChangesNothing() {
        const QuitOnSignal quit;
        CountingWindow window;
        window.show();
        QTimer::singleShot(0, [] {
            QVERIFY(!Deliver(WM_ENDSESSION, FALSE));
            QVERIFY(!Deliver(WM_QUERYENDSESSION, 0));
        });
        QTimer::singleShot(200, [] { QCoreApplication::exit(7); });
        QCOMPARE(QApplication::exec(), 7);
        QCOMPARE(window.closes, 0);
        QVERIFY(window.isVisible());
    }

    void withoutItTheSessionEndIsNotHeard() {
        { const QuitOnSignal quit; }
        QVERIFY(!Deliver(WM_ENDSESSION, TRUE));
    }
};

QTEST_MAIN(TestQuitOnSessionEnd)
#include "tst_QuitOnSessionEnd.moc"
