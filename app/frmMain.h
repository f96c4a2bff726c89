#pragma once

#include "AutoFindView.h"
#include "LinkStatus.h"
#include "ModbusRequest.h"
#include "RequestCycle.h"
#include "UiTimer.h"

#include <QPointer>
#include <QSet>
#include <QWidget>
#include <cstdint>
#include <memory>

class AutoFind;
class CommissioningWindow;
class RecordKeeper;
class LinkStatusFrame;
class LiveReadings;
class PortList;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class SerialLibrary;
class TickCounter;
class TrafficMonitor;
class TrendLink;
class LineEngine;
class ModuleLink;
class cComm;

// The tool's working window: the port panel, the device frames, the traffic
// monitor and the two timers the serial link runs on. Its load runs in the
// constructor; closing it closes the port and releases the port object and
// any detection engine.
class frmMain : public QWidget, public RequestCycleView, public AutoFindView {
    Q_OBJECT
public:
    // On the given serial layer and clock; Manual timers only tick on Fire().
    frmMain(SerialLibrary& library, TickCounter& ticks,
            UiTimer::Mode timerMode = UiTimer::Mode::Real, QWidget* parent = nullptr);
    ~frmMain() override;

    // The port object's silence timer, which ends a burst, and the reply timer.
    UiTimer timerPCComm;
    UiTimer Timer1;
    // The request queue's reply window and continuous reading's interval.
    UiTimer timerReplyWindow;
    UiTimer timerPoll;

    RequestCode PendingCmd() const;
    bool AllowMonitor() const;
    // The port object, null once the window has unloaded.
    cComm* oComm() const;

    // The trend window "温度曲线"; a second call brings it to the front.
    // Every decoded reply's temperatures go into its model (Trend()).
    Q_INVOKABLE void ShowTrendWindow();
    TrendLink& Trend() const { return *trend_; }
    // The window "配置与记录"; a second call brings it to the front. Null
    // until first shown.
    Q_INVOKABLE void ShowCommissioningWindow();
    CommissioningWindow* Commissioning() const;
    // The record store, made when a window first needs it: [Records] Store=
    // of the settings file, and the local file.
    RecordKeeper& Records();
    // Every decoded value, for the windows beside this one.
    LiveReadings& Readings() const { return *readings_; }

    // What the port panel shows: the technician's port closed or open, or a
    // search holding the port (which leaves no port open for the technician).
    enum class PortPanelState { Closed, Open, Searching };
    PortPanelState PortState() const;
    // Draws the port panel (the port list, "打开", "关闭" and "自动查找") from
    // PortState(); the only place that enables them.
    void SetButtonState();

    // RequestCycleView and AutoFindView.
    void AppendMonitor(const QString& text) override;
    void BlankFields(const std::vector<Field>& fields) override;
    void ApplyFieldUpdates(const std::vector<FieldUpdate>& updates) override;
    void ShowMessage(const QString& text) override;
    void BlankFieldsForSearch() override;
    void SetAutoFindEnabled(bool enabled) override;
    void SetPendingCmd(RequestCode code) override;
    void SelectPortByName(const QString& name) override;
    void SelectBaudrate(std::int32_t baudrate) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    // The control that shows one of the module's values.
    QWidget* ControlOf(Field field) const;
    // Each channel's latest reading against its type's range: the warning in
    // "通讯状态" and the channel's text box tooltip.
    void ShowRanges();
    void WireDeviceButtons();
    void Load(SerialLibrary& library, TickCounter& ticks);
    void FillPortList();
    void ShowPorts(const std::vector<std::int32_t>& ports, std::int32_t count);
    void ShowChosenPath();
    // The port list is opening: adapters may have come or gone since.
    void ComboPort_DropDown();
    // Says once per device that the user lacks the rights to open it, and
    // once per device and holder that another program holds it.
    void ReportDeniedPorts();
    // A line the monitor shows once per run.
    void AppendOnce(const QString& text);
    void Unload();

    void cmdOpenPort_Click();
    // Opens the chosen port at the chosen rate and stores both positions, as
    // "打开" does; true when the port is open. A fresh open starts the queue
    // and the counters anew; the tool's own reopen keeps them.
    bool OpenChosenPort(bool fresh = true);
    // A read or write button's request, through the queue.
    void Submit(RequestCode code, const ModbusRequest& request);
    void chkPoll_Toggled(bool on);
    // Starts continuous reading at the chosen interval, or at the shortest
    // that fits a round trip at the line rate, and says so.
    void StartPolling();
    // The module confirmed a new baud rate and the port followed it, or not.
    void link_RateFollowed(int how, int newRate, int oldRate, const QString& reason);
    void cmdClosePort_Click();
    // The port's device went away: the port object has closed it.
    void oComm_OnPortGone();
    // Position 8 ("43000") of the baud list becomes 5 ("9600").
    void GuardBaudList();

    // Write buttons: encode the fields, or tell the technician and send nothing.
    void Command21_Click();
    void Command6_Click();
    void WriteOffset(int channel);
    void Command19_Click();
    void WriteType(int channel);
    void Command15_Click();
    void Command24_Click();

    // The port, the line engine and all that drives it; holds the
    // detection engine (oAC) while a search runs. Null once unloaded.
    std::unique_ptr<ModuleLink> link_;
    std::unique_ptr<TrafficMonitor> monitor_;
    std::unique_ptr<TrendLink> trend_;
    std::unique_ptr<LiveReadings> readings_;
    std::unique_ptr<RecordKeeper> records_;
    QPointer<CommissioningWindow> commissioning_;
    // The tool was closed during a commissioning job: it closes once the job stopped.
    bool closeAfterJob_ = false;
    // A search runs: auto-find turned its button off at the start and has
    // not turned it on again.
    bool searching_ = false;
    // Lines about devices (no rights, held elsewhere) already shown.
    QSet<QString> portNotesShown_;

    QLabel* Label5 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QGroupBox* Frame3 = nullptr;
    QGroupBox* Frame4 = nullptr;
    QGroupBox* Frame5 = nullptr;
    QGroupBox* Frame6 = nullptr;
    QGroupBox* Frame7 = nullptr;
    LinkStatusFrame* Frame8 = nullptr;
    QPlainTextEdit* txtMonitor = nullptr;
    QPushButton* Command23 = nullptr;
    // Device buttons, by frame: temperatures, offsets, types, station,
    // baud rate, module temperature.
    QPushButton* Command8 = nullptr;
    QPushButton* Command9 = nullptr;
    QPushButton* Command12 = nullptr;
    QPushButton* Command24 = nullptr;
    QPushButton* Command3 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command13 = nullptr;
    QPushButton* Command14 = nullptr;
    QPushButton* Command19 = nullptr;
    QPushButton* Command22 = nullptr;
    QPushButton* Command10 = nullptr;
    QPushButton* Command26 = nullptr;
    QPushButton* Command27 = nullptr;
    QPushButton* Command41 = nullptr;
    QPushButton* Command40 = nullptr;
    QPushButton* Command15 = nullptr;
    QPushButton* Command11 = nullptr;
    QPushButton* Command21 = nullptr;
    QPushButton* Command20 = nullptr;
    QPushButton* Command6 = nullptr;
    QPushButton* Command7 = nullptr;
    QPushButton* Command25 = nullptr;

    PortList* ComboPort = nullptr;
    QComboBox* Combt = nullptr;
    QPushButton* cmdClosePort = nullptr;
    QPushButton* cmdOpenPort = nullptr;
    QPushButton* Command1 = nullptr;

    QLineEdit* CH1 = nullptr;
    QLineEdit* CH2 = nullptr;
    QLineEdit* just1 = nullptr;
    QLineEdit* just2 = nullptr;
    QComboBox* Array_type_CH1 = nullptr;
    QComboBox* Array_type_CH2 = nullptr;
    QLineEdit* fhGPRSaddr = nullptr;
    QComboBox* bt = nullptr;
    QLineEdit* NtcTemp = nullptr;
};
