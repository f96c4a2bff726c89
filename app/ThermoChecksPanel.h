#pragma once

#include "CommissioningRecord.h"
#include "TickCounter.h"
#include "UiTimer.h"

#include <QGroupBox>
#include <QPointer>

class LiveReadings;
class QComboBox;
class QDialog;
class QPushButton;

// "热电偶检查": a channel and the three checks on it: "类型核对" and the two
// guided wiring checks "短接检查" and "极性检查", each in a dialog of its
// own. Every reading goes through `readings`, so through the window's one
// request queue. A window that keeps a record embeds it and takes the
// wiring checks' results from CheckDone.
class ThermoChecksPanel : public QGroupBox {
    Q_OBJECT
public:
    // `ticks` times the wiring checks; with Manual timers the one-second
    // reading tick (timerCheck) only fires when a test says so.
    ThermoChecksPanel(LiveReadings& readings, QWidget* parent,
                      TickCounter& ticks = DefaultTickCounter(),
                      UiTimer::Mode timerMode = UiTimer::Mode::Real);
    ~ThermoChecksPanel() override;

    // The wiring checks' reading tick; one wiring check runs at a time.
    UiTimer timerCheck;

signals:
    void CheckDone(const CheckResult& result);

private:
    void OpenTypeCheck();
    void OpenWiringCheck(bool shortCheck);
    // Shows `dialog` in place of the one open, which closes.
    void Present(QDialog* dialog);

    LiveReadings& readings_;
    TickCounter& ticks_;
    QPointer<QDialog> open_;

    QComboBox* cboChannel = nullptr;
    QPushButton* cmdTypeCheck = nullptr;
    QPushButton* cmdShortCheck = nullptr;
    QPushButton* cmdPolarityCheck = nullptr;
};
