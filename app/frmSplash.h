#pragma once

#include "UiTimer.h"

#include <QPixmap>
#include <QWidget>

#include <functional>

class QGroupBox;
class QLabel;

// The start-up window: product artwork, version and the maker's address.
// It counts 100 ms ticks once it is active or on screen, whichever comes
// first, shows the main window at the 15th and closes itself at the 20th.
class frmSplash : public QWidget {
    Q_OBJECT
public:
    // Creates the main window at the hand-over; the splash shows it and keeps
    // no hold on it.
    using MainWindowFactory = std::function<QWidget*()>;

    explicit frmSplash(MainWindowFactory makeMainWindow,
                       UiTimer::Mode timerMode = UiTimer::Mode::Real, QWidget* parent = nullptr);

    int SplashTicks() const { return splashTicks_; }

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void Form_Load();
    void Form_Activate();
    void FirstShownOnScreen();
    void Form_Click();
    void Timer1_Timer();
    void labURL_Click();
    void labURL_MouseMove();
    void Frame1_MouseMove();
    void SetUrlColour(const QColor& colour);

    MainWindowFactory makeMainWindow_;
    QPixmap artwork_;
    QGroupBox* Frame1;
    QLabel* Label1;
    QLabel* labURL;
    UiTimer* Timer1;
    int splashTicks_ = 0;
    // Activation or the first showing on screen has started Timer1.
    bool timerStarted_ = false;
    bool pressedOnSurface_ = false;
    bool pressedOnUrl_ = false;
};
