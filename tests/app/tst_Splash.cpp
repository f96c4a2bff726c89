// The splash's hand-over to the main window, driven tick by tick, and its
// reactions to the mouse.

#include "ModOpenFile.h"
#include "SplashMain.h"
#include "frmSplash.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

// One request that the splash sent through the shell-open hook, kept so the test can check what it
// asked to open.
struct ShellCall {
    QString target;
    QString directory;
    int showCommand;
};

} // namespace

class SplashTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void handsOverAtFifteenthTickAndClosesAtTwentieth();
    void handsOverOnADesktopThatNeverActivatesIt();
    void clickOnArtworkBeforeHandOverEndsApplication();
    void clickOnArtworkAfterHandOverLeavesMainWindow();
    void clicksOnFrameAndLabelsKeepSplashOpen_data();
    void clicksOnFrameAndLabelsKeepSplashOpen();
    void reactivationAfterHandOverStopsTimer();
    void addressColourFollowsMouse();
    void addressClickOpensItWithoutTouchingTimer();
    void showsProductLineAndAddressInFrame();

private:
    // Starts the splash on a manual timer and waits until it is active,
    // which is when its timer starts.
    void Start();
    // Delivers n ticks, each only while the timer runs, as a real timer would.
    void Tick(int n);
    // Looked up by object name on every call, so it needs splash_ to still exist.
    UiTimer* Timer1() const { return splash_->findChild<UiTimer*>(QStringLiteral("Timer1")); }
    template <typename T> T* Control(const char* name) const {
        return splash_->findChild<T*>(QString::fromLatin1(name));
    }

    // Turns null once the splash deletes itself, which one test waits for, and which makes the
    // delete in cleanup a no-op.
    QPointer<frmSplash> splash_;
    // Every window the factory made. Its size counts hand-overs, and cleanup deletes whichever
    // windows are still alive.
    QList<QPointer<QWidget>> mainWindows_;
    QList<ShellCall> shellCalls_;
};

// Runs before each test: the hook records each shell-open request the splash makes, and both lists
// start empty.
void SplashTest::init() {
    shellCalls_.clear();
    mainWindows_.clear();
    SetShellOpenHook([this](const QString& target, const QString& directory, int showCommand) {
        shellCalls_.append({target, directory, showCommand});
    });
}

void SplashTest::cleanup() {
    // A test can end with the splash, main windows or both still alive. The QPointers make the
    // deletes harmless for those already gone.
    SetShellOpenHook({});
    delete splash_.data();
    for (const QPointer<QWidget>& w : std::as_const(mainWindows_))
        delete w.data();
}

void SplashTest::Start() {
    // Manual mode means the timer fires only when Tick calls Fire, so every test counts its ticks
    // exactly.
    splash_ = StartSplash(
        [this] {
            // The factory runs only at hand-over, so mainWindows_ holds one entry per hand-over.
            auto* w = new QWidget;
            w->setObjectName(QStringLiteral("mainWindow"));
            mainWindows_.append(w);
            return w;
        },
        UiTimer::Mode::Manual);
    QVERIFY(QTest::qWaitForWindowActive(splash_));
    QVERIFY(Timer1()->Enabled());
}

void SplashTest::Tick(int n) {
    for (int i = 0; i < n; ++i) {
        // A failure returns from Tick only, and the calling test goes on. The message names the
        // tick that was due, SplashTicks() + 1.
        QVERIFY2(
            Timer1()->Enabled(),
            qPrintable(QStringLiteral("timer off before tick %1").arg(splash_->SplashTicks() + 1)));
        Timer1()->Fire();
    }
}

// Ticks 1 to 14 create nothing. Tick 15 creates and shows the main window and clears
// SplashRunning, but leaves the splash shown. Tick 20 hides the splash, stops the timer and resets
// the count from 19 to 0.
void SplashTest::handsOverAtFifteenthTickAndClosesAtTwentieth() {
    Start();
    QVERIFY(SplashRunning);

    Tick(14);
    QVERIFY(mainWindows_.isEmpty());
    QVERIFY(SplashRunning);

    Tick(1);
    QCOMPARE(mainWindows_.size(), 1);
    QVERIFY(mainWindows_[0]->isVisible());
    QVERIFY(!SplashRunning);
    QVERIFY(splash_->isVisible());

    Tick(4);
    QVERIFY(splash_->isVisible());
    QCOMPARE(splash_->SplashTicks(), 19);

    Tick(1);
    QVERIFY(!splash_->isVisible());
    QVERIFY(!Timer1()->Enabled());
    QCOMPARE(splash_->SplashTicks(), 0);
    QCOMPARE(mainWindows_.size(), 1);
    QVERIFY(mainWindows_[0]->isVisible());
    // The splash deletes itself once it has closed.
    QTRY_VERIFY(splash_.isNull());
}

void SplashTest::handsOverOnADesktopThatNeverActivatesIt() {
    // Weston leaves a splash inactive: the splash never hears of activation.
    struct NoActivation : QObject {
        bool eventFilter(QObject* watched, QEvent* e) override {
            // Returns true, swallowing the event, for a WindowActivate aimed at any frmSplash; all
            // other events pass through.
            return e->type() == QEvent::WindowActivate && qobject_cast<frmSplash*>(watched);
        }
    } noActivation;
    qApp->installEventFilter(&noActivation);
    splash_ = StartSplash(
        [this] {
            mainWindows_.append(new QWidget);
            return mainWindows_.back().data();
        },
        UiTimer::Mode::Manual);
    // Being on screen starts the count.
    QVERIFY(QTest::qWaitForWindowExposed(splash_));
    // QTRY is used because exposure and the start of the timer need not happen within the same
    // event.
    QTRY_VERIFY(Timer1()->Enabled());
    Tick(15);
    QCOMPARE(mainWindows_.size(), 1);
    QVERIFY(mainWindows_[0]->isVisible());
    qApp->removeEventFilter(&noActivation);
}

void SplashTest::clickOnArtworkBeforeHandOverEndsApplication() {
    Start();
    Tick(10);

    // The application ends when its event loop returns by itself: the splash
    // was its last window. The single-shot exit(1) only bounds a broken run.
    QTimer::singleShot(0, this, [this] {
        // The click is queued so that it runs inside exec(). Point (400, 300) is on the artwork,
        // and since no hand-over has happened yet, no main window is created.
        QTest::mouseClick(splash_, Qt::LeftButton, {}, {400, 300});
    });
    QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(1); });
    QCOMPARE(QApplication::exec(), 0);

    QVERIFY(mainWindows_.isEmpty());
    // The splash may already be deleted or only hidden; either outcome passes.
    QVERIFY(splash_.isNull() || !splash_->isVisible());
}

void SplashTest::clickOnArtworkAfterHandOverLeavesMainWindow() {
    Start();
    // Sixteen ticks are one past the hand-over.
    Tick(16);
    QTest::mouseClick(splash_, Qt::LeftButton, {}, {400, 300});

    QVERIFY(!splash_->isVisible());
    QVERIFY(!Timer1()->Enabled());
    // Closed by the click, not by the timer: the count is kept.
    QCOMPARE(splash_->SplashTicks(), 16);
    QCOMPARE(mainWindows_.size(), 1);
    QVERIFY(mainWindows_[0]->isVisible());
}

void SplashTest::clicksOnFrameAndLabelsKeepSplashOpen_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("frame") << QStringLiteral("Frame1");
    QTest::newRow("product line") << QStringLiteral("Label1");
    QTest::newRow("address") << QStringLiteral("labURL");
}

// A click on the frame, the product-line label or the address label leaves the splash shown and
// its timer running.
void SplashTest::clicksOnFrameAndLabelsKeepSplashOpen() {
    QFETCH(QString, control);
    Start();
    auto* target = splash_->findChild<QWidget*>(control);
    QVERIFY(target);
    // Frame1's corner lies off both labels.
    const QPoint at = control == QLatin1String("Frame1")
                          ? QPoint(target->width() - 5, target->height() - 5)
                          : target->rect().center();
    QTest::mouseClick(target, Qt::LeftButton, {}, at);

    QVERIFY(splash_->isVisible());
    QVERIFY(Timer1()->Enabled());
}

// After tick 15 focus moves to the main window and the timer keeps running. Activating the splash
// again stops the timer but leaves the splash shown and creates no second main window.
void SplashTest::reactivationAfterHandOverStopsTimer() {
    Start();
    Tick(15);
    QTRY_VERIFY(mainWindows_[0]->isActiveWindow());
    QVERIFY(Timer1()->Enabled()); // losing the focus leaves it running

    splash_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(splash_));
    QVERIFY(!Timer1()->Enabled());
    QVERIFY(splash_->isVisible());
    QCOMPARE(mainWindows_.size(), 1);
}

void SplashTest::addressColourFollowsMouse() {
    Start();
    auto* url = Control<QLabel>("labURL");
    auto* frame = Control<QGroupBox>("Frame1");
    auto* productLine = Control<QLabel>("Label1");
    // Reads the label's own palette; start is the application's default colour for a QLabel.
    const auto colour = [url] { return url->palette().color(QPalette::WindowText); };
    const QColor start = QApplication::palette(url).color(QPalette::WindowText);
    QCOMPARE(colour(), start);

    QTest::mouseMove(productLine, productLine->rect().center());
    QCOMPARE(colour(), start);

    // Over the address the text turns blue (0, 0, 255). Moving over the artwork keeps it blue, and
    // the frame's corner sets it to black.
    QTest::mouseMove(url, url->rect().center());
    QCOMPARE(colour(), QColor(0, 0, 255));

    QTest::mouseMove(splash_, {400, 300}); // the artwork changes nothing
    QCOMPARE(colour(), QColor(0, 0, 255));

    QTest::mouseMove(frame, {frame->width() - 5, frame->height() - 5});
    QCOMPARE(colour(), QColor(0, 0, 0));

    QTest::mouseMove(url, url->rect().center());
    QCOMPARE(colour(), QColor(0, 0, 255));
}

void SplashTest::addressClickOpensItWithoutTouchingTimer() {
    Start();
    Tick(3);
    auto* url = Control<QLabel>("labURL");
    // One click makes exactly one request, with an empty directory and show command 4, and leaves
    // the count at 3. Twelve more ticks then reach 15 and hand over.
    QTest::mouseClick(url, Qt::LeftButton, {}, url->rect().center());

    QCOMPARE(shellCalls_.size(), 1);
    QCOMPARE(shellCalls_[0].target, QStringLiteral("http://www.korvane.example/"));
    QVERIFY(shellCalls_[0].directory.isEmpty());
    QCOMPARE(shellCalls_[0].showCommand, 4);

    // The hand-over keeps its count.
    QVERIFY(Timer1()->Enabled());
    QCOMPARE(splash_->SplashTicks(), 3);
    Tick(12);
    QCOMPARE(mainWindows_.size(), 1);
}

void SplashTest::showsProductLineAndAddressInFrame() {
    Start();
    auto* frame = Control<QGroupBox>("Frame1");
    auto* productLine = Control<QLabel>("Label1");
    auto* url = Control<QLabel>("labURL");

    QCOMPARE(splash_->size(), QSize(801, 712));
    QVERIFY(splash_->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(frame->title(), QStringLiteral("版权信息"));
    QCOMPARE(productLine->text(), QStringLiteral("QX57温度变送模块调试软件 Korvane V1.0"));
    // Each label must fit its whole text within its own width, measured with the label's own font.
    QVERIFY(productLine->fontMetrics().horizontalAdvance(productLine->text()) <=
            productLine->width());
    // Sized to its text, so the whole address shows inside the frame.
    QVERIFY(url->fontMetrics().horizontalAdvance(url->text()) <= url->width());
    QVERIFY(frame->rect().contains(url->geometry()));
    QVERIFY(url->alignment() & Qt::AlignRight);
    // The frame sits below the 800 x 641 picture.
    QVERIFY(frame->geometry().top() >= 641);
}

// Needs a QApplication: the splash is a window, and one test runs QApplication::exec().
QTEST_MAIN(SplashTest)
#include "tst_Splash.moc"
