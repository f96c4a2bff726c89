/*
 * Builds the "通讯状态" group box at fixed twip positions, with every control named and set in 宋体 at 9
 * pt. It fills its labels from a LinkStatus and the channels' range texts, and each label change
 * goes through ShowLiveText so that screen readers hear it. The interval list keeps seconds as
 * item data, which IntervalS reads and SelectInterval looks up.
 */
#include "LinkStatusFrame.h"

#include "Fonts.h"
#include "LinkStatus.h"
#include "LiveText.h"
#include "Place.h"
#include "Poller.h"
#include "Twips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {

// One size for the frame's caption and all of its controls, smaller than LaidOut's kFramePt.
constexpr qreal kFramePt = 9;

// Shadows the four-argument Place with this frame's point size.
template <class W> W* Place(QWidget* parent, const char* name, const QRect& geometry) {
    return Place<W>(parent, name, geometry, kFramePt);
}

} // namespace

LinkStatusFrame::LinkStatusFrame(QWidget* parent) : QGroupBox(parent) {
    setObjectName(QStringLiteral("Frame8"));
    setGeometry(Twips(4320, 840, 6180, 1095));
    setFont(SongTi(kFramePt));
    setTitle(QStringLiteral("通讯状态"));

    lblLinkStatus = Place<QLabel>(this, "lblLinkStatus", Twips(120, 225, 4200, 270));
    // The longest outcome ("状态: 正常 .. ms, 已写入 ...") fits left of it.
    lblRange = Place<QLabel>(this, "lblRange", Twips(4380, 225, 1680, 270));
    lblRange->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The red is set on the label's own palette copy, so only this label shows the warning colour.
    QPalette warning = lblRange->palette();
    warning.setColor(QPalette::WindowText, QColor(190, 0, 0));
    lblRange->setPalette(warning);
    lblCounters = Place<QLabel>(this, "lblCounters", Twips(120, 495, 4440, 270));
    chkPoll = Place<QCheckBox>(this, "chkPoll", Twips(120, 765, 1140, 285));
    chkPoll->setText(QStringLiteral("连续读取"));
    cboInterval = Place<QComboBox>(this, "cboInterval", Twips(1290, 750, 900, 300));
    // Each item's data is its interval in seconds: "5 s" holds 5, which IntervalS returns.
    for (const int s : Poller::kIntervalsS)
        cboInterval->addItem(QStringLiteral("%1 s").arg(s), s);
    cboInterval->setToolTip(QStringLiteral("连续读取的间隔"));
    chkShowPoll = Place<QCheckBox>(this, "chkShowPoll", Twips(2310, 765, 1590, 285));
    chkShowPoll->setText(QStringLiteral("显示轮询帧"));
    cmdTrend = Place<QPushButton>(this, "cmdTrend", Twips(4680, 480, 1380, 285));
    cmdTrend->setText(QStringLiteral("温度曲线"));
    cmdRecord = Place<QPushButton>(this, "cmdRecord", Twips(4680, 780, 1380, 285));
    cmdRecord->setText(QStringLiteral("配置与记录"));
}

void LinkStatusFrame::Show(const LinkStatus& status) {
    ShowLiveText(*lblLinkStatus, QStringLiteral("状态: ") + status.Text());
    ShowLiveText(*lblCounters, status.CountersText());
}

void LinkStatusFrame::ShowRanges(const QString& ch1, const QString& ch2) {
    QStringList channels;
    QStringList texts;
    // A channel with an empty text is in range and left out. With only channel 2 out, the label
    // reads "通道2超出范围" and the tooltip holds only channel 2's line.
    for (const auto& [channel, text] : {std::pair{1, ch1}, std::pair{2, ch2}})
        if (!text.isEmpty()) {
            channels << QString::number(channel);
            texts << QStringLiteral("通道%1: %2").arg(channel).arg(text);
        }
    // The frame has room for the channels, not the ranges: those are the tooltip's.
    ShowLiveText(*lblRange,
                 channels.isEmpty()
                     ? QString()
                     : QStringLiteral("通道%1超出范围").arg(channels.join(QStringLiteral(","))));
    // When both channels are in range, the empty join clears the tooltip.
    SetLiveToolTip(*lblRange, texts.join(u'\n'));
}

int LinkStatusFrame::IntervalS() const {
    // With no current item the data is invalid and toInt gives 0.
    return cboInterval->currentData().toInt();
}

void LinkStatusFrame::SelectInterval(int seconds) {
    // A value that is not in the list leaves the current choice unchanged.
    const int position = cboInterval->findData(seconds);
    if (position >= 0)
        cboInterval->setCurrentIndex(position);
}
