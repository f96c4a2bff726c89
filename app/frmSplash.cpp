/*
 * The splash window: it paints the artwork, shows the product line and version under it, and
 * counts 100 ms ticks of Timer1 from the moment it is first activated or first exposed, whichever
 * comes first. At tick 15 it clears the shared SplashRunning flag and builds, shows and activates
 * the main window through the factory. At tick 20 it closes. A left click on the picture stops the
 * count and closes at once. The address label opens its text through ShellOpen, turns blue under
 * the pointer and turns black again once the pointer moves onto the frame.
 */
#include "frmSplash.h"

#include "Artwork.h"
#include "Fonts.h"
#include "ModOpenFile.h"
#include "SplashMain.h"
#include "Twips.h"

#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace {

const QString kProductLine = QStringLiteral("QX57温度变送模块调试软件 Korvane");
const QString kVersion = QStringLiteral("V1.0");
const QString kMakerAddress = QStringLiteral("http://www.korvane.example/");

// With Timer1's 100 ms interval, the main window appears 1.5 s after the count starts and the
// splash closes 0.5 s after that. The hand-over tick must be lower than the close tick, or the
// splash would close before any main window is made.
constexpr int kHandOverTick = 15;
constexpr int kCloseTick = 20;
// SW_SHOWNOACTIVATE: the browser must not take the focus from the splash.
constexpr int kShowNoActivate = 4;

} // namespace

frmSplash::frmSplash(MainWindowFactory makeMainWindow, UiTimer::Mode timerMode, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint),
      makeMainWindow_(std::move(makeMainWindow)), artwork_(SplashArtwork()),
      Frame1(new QGroupBox(QStringLiteral("版权信息"), this)), Label1(new QLabel(Frame1)),
      labURL(new QLabel(Frame1)), Timer1(new UiTimer(timerMode, this)) {
    setObjectName(QStringLiteral("frmSplash"));
    // A splash-type window would not count as the application's last window,
    // yet closing it before the hand-over has to end the application.
    setAttribute(Qt::WA_QuitOnClose, true);
    setFixedSize(Px(12015), Px(10680));

    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(Px(0), Px(9630), Px(12030), Px(1005));
    Frame1->setMouseTracking(true);
    // Through the filter, a mouse move over the frame resets the link colour, and presses on the
    // frame stop there.
    Frame1->installEventFilter(this);

    const QFont songTi = SongTi(9);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(songTi);
    Label1->setGeometry(Px(135), Px(270), Px(7260), Px(285));

    labURL->setObjectName(QStringLiteral("labURL"));
    labURL->setFont(songTi);
    labURL->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labURL->setText(kMakerAddress);
    labURL->move(Px(5190), Px(540));
    labURL->adjustSize();
    labURL->setMouseTracking(true);
    // Mouse tracking lets moves arrive with no button held, so hovering alone turns the text blue.
    labURL->installEventFilter(this);

    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->SetInterval(100);
    // The timer stays off until Form_Activate or FirstShownOnScreen switches it on.
    Timer1->SetEnabled(false);
    connect(Timer1, &UiTimer::Tick, this, &frmSplash::Timer1_Timer);

    CentreOnScreen(*this);

    Form_Load();
}

void frmSplash::Form_Load() {
    Label1->setText(kProductLine + QStringLiteral(" ") + kVersion);
}

void frmSplash::Form_Activate() {
    timerStarted_ = true;
    // The timer is switched on only while SplashRunning is still true. Once the hand-over has
    // cleared it, a later activation cannot restart the count.
    Timer1->SetEnabled(SplashRunning);
}

void frmSplash::FirstShownOnScreen() {
    // A Wayland desktop need not activate a splash at all; being on screen
    // starts the count just as well, unless activation came first.
    if (timerStarted_)
        return;
    timerStarted_ = true;
    Timer1->SetEnabled(SplashRunning);
}

void frmSplash::Form_Click() {
    // Closing here, before tick 15, means no main window is ever made, and WA_QuitOnClose ends the
    // application.
    Timer1->SetEnabled(false);
    close();
}

void frmSplash::Timer1_Timer() {
    ++splashTicks_;
    // Ticks 16 to 19 fall through both branches and do nothing. The close at tick 20 then follows
    // the hand-over.
    if (splashTicks_ == kHandOverTick) {
        SplashRunning = false;
        QWidget* mainWindow = makeMainWindow_();
        mainWindow->show();
        mainWindow->raise();
        mainWindow->activateWindow();
    } else if (splashTicks_ == kCloseTick) {
        Timer1->SetEnabled(false);
        // The counter is reset so the count restarts from zero if the timer is ever switched on
        // again.
        splashTicks_ = 0;
        close();
    }
}

void frmSplash::labURL_Click() {
    ShellOpen(labURL->text(), QString(), kShowNoActivate);
}

void frmSplash::labURL_MouseMove() {
    SetUrlColour(QColor(0, 0, 255));
}

void frmSplash::Frame1_MouseMove() {
    SetUrlColour(Qt::black);
}

void frmSplash::SetUrlColour(const QColor& colour) {
    QPalette palette = labURL->palette();
    palette.setColor(QPalette::WindowText, colour);
    labURL->setPalette(palette);
}

bool frmSplash::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate)
        Form_Activate();
    return QWidget::event(e);
}

void frmSplash::showEvent(QShowEvent* e) {
    // The platform window exists once the widget is shown; it tells when the
    // splash actually reaches the screen.
    if (QWindow* window = windowHandle())
        window->installEventFilter(this);
    QWidget::showEvent(e);
}

bool frmSplash::eventFilter(QObject* watched, QEvent* e) {
    if (watched == windowHandle() && e->type() == QEvent::Expose) {
        if (windowHandle()->isExposed())
            FirstShownOnScreen();
        // Returning false lets the expose event go on to the window's normal handling.
        return false;
    }
    if (watched == labURL) {
        switch (e->type()) {
        case QEvent::MouseMove:
            labURL_MouseMove();
            return true; // the frame around it must not see this move
        case QEvent::MouseButtonPress:
            // Only a left press arms the click, and the release decides whether it counts.
            pressedOnUrl_ = static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton;
            return true;
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(e);
            // The release must also land inside the label, so dragging off the label before
            // letting go cancels the click.
            if (pressedOnUrl_ && mouse->button() == Qt::LeftButton &&
                labURL->rect().contains(mouse->position().toPoint()))
                labURL_Click();
            pressedOnUrl_ = false;
            return true;
        }
        default:
            break;
        }
    } else if (watched == Frame1) {
        switch (e->type()) {
        case QEvent::MouseMove:
            Frame1_MouseMove();
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            // Clicks on the frame and on Label1 (which passes them up) end
            // here; they must not reach the picture below.
            e->accept();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void frmSplash::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, artwork_);
}

void frmSplash::mousePressEvent(QMouseEvent* e) {
    // As on the label, a click on the surface needs a left press followed by a left release inside
    // the window.
    pressedOnSurface_ = e->button() == Qt::LeftButton;
}

void frmSplash::mouseReleaseEvent(QMouseEvent* e) {
    const bool click = pressedOnSurface_ && e->button() == Qt::LeftButton &&
                       rect().contains(e->position().toPoint());
    pressedOnSurface_ = false;
    if (click)
        Form_Click();
}
