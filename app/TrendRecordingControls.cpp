/*
 * Builds the record button and its status line as children of the given widget, and keeps both in
 * step with the recorder through its Changed and Failed signals. A click stops a running
 * recording, or asks for a path and starts one. ended_ keeps the last summary, shown whenever the
 * recorder is Off.
 */
#include "TrendRecordingControls.h"

#include "Fonts.h"
#include "LiveText.h"
#include "MessageBox.h"
#include "TrendRecorder.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>

namespace {

constexpr qreal kControlPt = 9;

QString Shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

} // namespace

TrendRecordingControls::TrendRecordingControls(TrendRecorder& recorder, AskPath askPath,
                                               QWidget* parent)
    : QObject(parent), recorder_(recorder), askPath_(std::move(askPath)) {
    // Parented to the widget, not to this object; the window places them through Button() and
    // Status().
    button_ = new QPushButton(parent);
    button_->setObjectName(QStringLiteral("record"));
    button_->setFont(SongTi(kControlPt));
    status_ = new QLabel(parent);
    status_->setObjectName(QStringLiteral("recordStatus"));
    status_->setFont(SongTi(kControlPt));
    status_->setAccessibleName(QStringLiteral("记录状态"));
    // Its line stays, empty or not, so the plot above keeps its size.
    status_->setMinimumHeight(status_->fontMetrics().height());
    connect(button_, &QPushButton::clicked, this, &TrendRecordingControls::Clicked);
    connect(&recorder_, &TrendRecorder::Changed, this, &TrendRecordingControls::Refresh);
    connect(&recorder_, &TrendRecorder::Failed, this, &TrendRecordingControls::Failed);
    Refresh();
}

void TrendRecordingControls::Clicked() {
    // Waiting counts as running too; the summary is built before Stop, from the recording that is
    // ending.
    if (recorder_.CurrentState() != TrendRecorder::State::Off) {
        ended_ = QStringLiteral("记录已结束: %1, 本次共 %2 行")
                     .arg(Shown(recorder_.Path()))
                     .arg(recorder_.Rows());
        return recorder_.Stop();
    }
    const QString path = askPath_();
    // An empty path means the dialog was cancelled: nothing starts.
    if (path.isEmpty())
        return;
    // Start returns the reason for a failure, empty on success.
    if (const QString why = recorder_.Start(path); !why.isEmpty())
        ShowMessage(
            QStringLiteral("记录到文件失败, 文件未改动:\n%1\n\n原因: %2").arg(Shown(path), why),
            MsgIcon::Critical, QStringLiteral("温度曲线"));
}

void TrendRecordingControls::Failed(const QString& why) {
    ended_ = QStringLiteral("记录已中止: %1, 本次共 %2 行")
                 .arg(Shown(recorder_.Path()))
                 .arg(recorder_.Rows());
    // Refreshed here so the line shows the aborted summary.
    Refresh();
    ShowMessage(QStringLiteral("记录到文件失败, 记录已停止:\n%1\n\n原因: %2\n\n"
                               "此前记录的 %3 行完好保存在文件中.")
                    .arg(Shown(recorder_.Path()), why)
                    .arg(recorder_.Rows()),
                MsgIcon::Critical, QStringLiteral("温度曲线"));
}

void TrendRecordingControls::Refresh() {
    const QString path = Shown(recorder_.Path());
    const QString continued = recorder_.Continued() ? QStringLiteral(" (续写)") : QString();
    // Off returns with its own button text; Waiting and Recording fall through to the shared stop
    // button.
    switch (recorder_.CurrentState()) {
    case TrendRecorder::State::Off:
        button_->setText(QStringLiteral("记录到文件…"));
        SetLiveToolTip(*button_, QStringLiteral("连续读取时把每个读数随到随写入 CSV 文件"));
        return SetStatus(ended_);
    case TrendRecorder::State::Waiting:
        SetStatus(QStringLiteral("记录到 %1%2: 等待连续读取, 已记录 %3 行")
                      .arg(path, continued)
                      .arg(recorder_.Rows()));
        break;
    case TrendRecorder::State::Recording:
        SetStatus(QStringLiteral("正在记录到 %1%2: 已记录 %3 行")
                      .arg(path, continued)
                      .arg(recorder_.Rows()));
        break;
    }
    button_->setText(QStringLiteral("停止记录"));
    SetLiveToolTip(*button_, QStringLiteral("结束记录, 文件保留"));
}

void TrendRecordingControls::SetStatus(const QString& text) {
    ShowLiveText(*status_, text);
}
