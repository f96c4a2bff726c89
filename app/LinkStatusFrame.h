#pragma once

#include <QGroupBox>

class LinkStatus;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

// The frame "通讯状态" in the main window's empty area right of the port
// panel: how the last request ended, beside it a reading outside its type's
// range, the counters since the port was opened, continuous reading, and the
// buttons of the trend window and of "配置与记录". It only shows; the window
// wires its controls.
class LinkStatusFrame : public QGroupBox {
    Q_OBJECT
public:
    explicit LinkStatusFrame(QWidget* parent);

    void Show(const LinkStatus& status);
    // The channels' range texts (Thermo::RangeText), "" for a channel in
    // range: a short warning, the whole texts as its tooltip.
    void ShowRanges(const QString& ch1, const QString& ch2);
    // The chosen interval of continuous reading, in seconds.
    int IntervalS() const;
    void SelectInterval(int seconds);

    QLabel* lblLinkStatus = nullptr;
    QLabel* lblRange = nullptr;
    QLabel* lblCounters = nullptr;
    QCheckBox* chkPoll = nullptr;     // "连续读取"
    QComboBox* cboInterval = nullptr; // 1 s ... 60 s
    QCheckBox* chkShowPoll = nullptr; // "显示轮询帧"
    QPushButton* cmdTrend = nullptr;  // "温度曲线"
    QPushButton* cmdRecord = nullptr; // "配置与记录"
};
