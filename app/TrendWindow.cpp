/*
 * The trend window: a controls row, the plot, a statistics table for the visible range and status
 * lines. Span and pause change the TrendView, then repaint the plot and refresh the table. A burst
 * of model changes is folded into one statistics refresh. Data is saved to CSV by a background job
 * with a progress bar and a cancel button; the picture is written at once through QSaveFile.
 */
#include "TrendWindow.h"

#include "Encodings.h"
#include "FileProblem.h"
#include "Fonts.h"
#include "LaidOut.h"
#include "LiveText.h"
#include "ReplyDecoder.h" // kErrorText
#include "TrendCsvSave.h"
#include "TrendPlot.h"
#include "TrendRecordingControls.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using namespace LaidOut;

// RefreshStatistics fills these in order and takes the last column as the state column it colours.
const QStringList kStatColumns{QStringLiteral("当前(℃)"), QStringLiteral("最小(℃)"),
                               QStringLiteral("最大(℃)"), QStringLiteral("平均(℃)"),
                               QStringLiteral("波动(℃)"), QStringLiteral("状态")};

const QColor kStableInk(0, 130, 60);

// A short bar in the series' colour, as the plot's legend draws it.
QIcon Swatch(const QColor& color) {
    // Transparent 18 × 10 with a 2 px bar on rows 4 and 5, centred in height.
    QPixmap bar(18, 10);
    bar.fill(Qt::transparent);
    QPainter p(&bar);
    p.fillRect(QRect(0, 4, 18, 2), color);
    return QIcon(bar);
}

// Only a text that changed repaints its cell.
void SetText(QTableWidgetItem& item, const QString& text) {
    if (item.text() != text)
        item.setText(text);
}

QString NoValue() {
    return QStringLiteral("—");
}

// Under the home folder, stamped with the local time to the second, so saves a second apart get
// different names.
QString DefaultPath(const QString& suffix) {
    return QDir::home().filePath(
        QStringLiteral("温度曲线_%1.%2")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")), suffix));
}

} // namespace

TrendWindow::TrendWindow(TrendModel& model, TrendRecorder& recorder, QWidget* parent)
    : QWidget(parent, Qt::Window), model_(model), view_(model), chooseFile_(SaveFileDialog()) {
    setObjectName(QStringLiteral("TrendWindow"));
    setWindowTitle(QStringLiteral("温度曲线"));
    setFont(SongTi(kControlPt));
    // A recording continues a file it recorded before: no question of
    // replacing it (other files it refuses, and leaves as they are).
    recording_ = new TrendRecordingControls(
        recorder,
        [this] {
            return AskPath(QStringLiteral("记录到文件"), QStringLiteral("csv"),
                           QStringLiteral("CSV 文件 (*.csv)"), QFileDialog::DontConfirmOverwrite);
        },
        this);
    BuildControls();
    connect(&model_, &TrendModel::Changed, this, [this] {
        // Replies come one after another; one refresh serves a burst of them.
        if (refreshQueued_)
            return;
        refreshQueued_ = true;
        // A zero timer runs after the events already queued, so several Changed signals in a row
        // cost one refresh.
        QTimer::singleShot(0, this, [this] {
            refreshQueued_ = false;
            RefreshStatistics();
        });
    });
    connect(&model_, &TrendModel::LegendChanged, this, &TrendWindow::RefreshStatistics);
    // Fills the table before the window first shows.
    RefreshStatistics();
    resize(860, 600);
}

void TrendWindow::BuildControls() {
    auto* controls = Frame(this, QStringLiteral("显示"));
    auto* row = new QHBoxLayout(controls);
    auto* spanLabel = new QLabel(QStringLiteral("时间范围:"), controls);
    spanLabel->setFont(SongTi(kControlPt));
    span_ = new QComboBox(controls);
    span_->setObjectName(QStringLiteral("span"));
    span_->setFont(SongTi(kControlPt));
    span_->addItems(TrendSpanNames());
    // The combo's index converts to and from TrendSpan here and on change, so TrendSpanNames must
    // list the spans in the enum's order.
    span_->setCurrentIndex(static_cast<int>(view_.Span()));
    spanLabel->setBuddy(span_);
    pause_ = Button(controls, "pause", QStringLiteral("暂停"));
    pause_->setCheckable(true);
    pause_->setToolTip(QStringLiteral("冻结画面, 读数照常记录"));
    clear_ = Button(controls, "clear", QStringLiteral("清除"));
    clear_->setToolTip(QStringLiteral("丢弃全部读数, 重新开始"));
    saveData_ = Button(controls, "saveData", QStringLiteral("保存数据…"));
    saveData_->setToolTip(QStringLiteral("全部读数存为 CSV 文件"));
    savePicture_ = Button(controls, "savePicture", QStringLiteral("保存图片…"));
    savePicture_->setToolTip(QStringLiteral("曲线存为 PNG 图片"));
    row->addWidget(spanLabel);
    row->addWidget(span_);
    row->addSpacing(16);
    row->addWidget(pause_);
    row->addWidget(clear_);
    row->addStretch(1);
    row->addWidget(recording_->Button());
    row->addSpacing(16);
    row->addWidget(saveData_);
    row->addWidget(savePicture_);

    auto* curveFrame = Frame(this, QStringLiteral("温度(℃)"));
    auto* curveLayout = new QVBoxLayout(curveFrame);
    plot_ = new TrendPlot(model_, view_, curveFrame);
    curveLayout->addWidget(plot_);

    auto* statsFrame = Frame(this, QStringLiteral("统计 (可见范围)"));
    auto* statsLayout = new QVBoxLayout(statsFrame);
    stats_ = new QTableWidget(kTrendSeriesCount, static_cast<int>(kStatColumns.size()), statsFrame);
    stats_->setObjectName(QStringLiteral("statistics"));
    stats_->setFont(SongTi(kControlPt));
    stats_->setHorizontalHeaderLabels(kStatColumns);
    stats_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    stats_->setSelectionMode(QAbstractItemView::NoSelection);
    stats_->setFocusPolicy(Qt::NoFocus);
    stats_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    stats_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    stats_->verticalHeader()->setDefaultSectionSize(22);
    stats_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stats_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Header plus 22 px per row, matching the fixed section size, so every series shows with the
    // scroll bars off.
    stats_->setFixedHeight(stats_->horizontalHeader()->sizeHint().height() +
                           kTrendSeriesCount * 22 + 4);
    for (const TrendSeries s : kAllTrendSeries) {
        const int row = SeriesIndex(s);
        // The series' colour as a swatch, not a foreground brush: such a
        // brush gives the header a palette of its own at every paint, and
        // the style caches a pixmap of the section under a name no later
        // paint asks for again, so the window grew with every reading.
        auto* header = new QTableWidgetItem(Swatch(TrendPlot::SeriesColor(s)), QString());
        stats_->setVerticalHeaderItem(row, header);
        for (int column = 0; column < stats_->columnCount(); ++column) {
            // Every cell is made once here; RefreshStatistics dereferences each item without
            // checking.
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignCenter);
            stats_->setItem(row, column, item);
        }
    }
    statsLayout->addWidget(stats_);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    status_->setFont(SongTi(kControlPt));
    status_->setAccessibleName(QStringLiteral("保存状态"));
    // Shown while "保存数据…" writes.
    saveProgress_ = new QProgressBar(this);
    saveProgress_->setObjectName(QStringLiteral("saveProgress"));
    saveProgress_->setRange(0, 100);
    saveProgress_->setFormat(QStringLiteral("正在保存数据 %p%"));
    saveProgress_->hide();
    cancelSave_ = Button(this, "cancelSave", QStringLiteral("取消保存"));
    cancelSave_->setToolTip(QStringLiteral("停止保存, 不留下文件"));
    cancelSave_->hide();
    // Their room is kept while hidden: showing them moves nothing, and the
    // plot (a week of readings in view) is not reduced again for a new size.
    for (QWidget* w : std::initializer_list<QWidget*>{saveProgress_, cancelSave_}) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(status_, 1);
    statusRow->addWidget(saveProgress_, 1);
    statusRow->addWidget(cancelSave_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(controls);
    layout->addWidget(curveFrame, 1);
    layout->addWidget(statsFrame);
    // The recording's line sits between the table and the save status row.
    layout->addWidget(recording_->Status());
    layout->addLayout(statusRow);

    connect(span_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Only the view changes, but the plot's range does, so its cache key differs and the
        // curves are reduced again.
        view_.SetSpan(static_cast<TrendSpan>(index));
        plot_->update();
        RefreshStatistics();
    });
    connect(pause_, &QPushButton::toggled, this, [this](bool paused) {
        view_.SetPaused(paused);
        plot_->update();
        RefreshStatistics();
    });
    connect(clear_, &QPushButton::clicked, this, [this] {
        model_.Clear();
        // Clearing also blanks the save status line.
        ShowLiveText(*status_, QString());
    });
    connect(saveData_, &QPushButton::clicked, this, &TrendWindow::SaveData);
    connect(savePicture_, &QPushButton::clicked, this, &TrendWindow::SavePicture);
    connect(cancelSave_, &QPushButton::clicked, this, [this] {
        // Null when no save runs, so a click then does nothing.
        if (dataSave_)
            dataSave_->Cancel();
    });
}

void TrendWindow::RefreshStatistics() {
    const auto degrees = [](int tenths) { return DecimalText(tenths); };
    for (const TrendSeries s : kAllTrendSeries) {
        const int row = SeriesIndex(s);
        SetText(*stats_->verticalHeaderItem(row), model_.LegendName(s));
        const SeriesStats st = view_.Stats(s);
        const bool any = st.count > 0;
        QString current = NoValue();
        // A break reading shows kErrorText; with no current reading, the state cell stays empty
        // too.
        if (st.current)
            current = *st.current == kSensorBreak ? kErrorText : degrees(*st.current);
        QString state;
        if (st.current)
            state = st.stable ? QStringLiteral("稳定") : QStringLiteral("未稳定");
        const QStringList cells{
            current,
            any ? degrees(st.minimum) : NoValue(),
            any ? degrees(st.maximum) : NoValue(),
            any ? QString::number(st.mean / 10.0, 'f', 2) : NoValue(),
            any ? degrees(st.Spread()) : NoValue(),
            state,
        };
        for (int column = 0; column < cells.size(); ++column)
            SetText(*stats_->item(row, column), cells[column]);
        QTableWidgetItem& stateItem = *stats_->item(row, static_cast<int>(cells.size()) - 1);
        // An empty QVariant returns the state cell to the default ink; setData only when it
        // differs, so unchanged rows are not repainted.
        const QVariant ink = st.stable ? QVariant(QBrush(kStableInk)) : QVariant();
        if (stateItem.data(Qt::ForegroundRole) != ink)
            stateItem.setData(Qt::ForegroundRole, ink);
    }
}

QString TrendWindow::AskPath(const QString& caption, const QString& suffix, const QString& filter,
                             QFileDialog::Options options) {
    return ChooseSavePath(chooseFile_, this, caption, DefaultPath(suffix), suffix, filter, options);
}

void TrendWindow::SaveFailed(const QString& what, const QString& path, const QString& why) {
    // Clears the status line before the failure message.
    ShowLiveText(*status_, QString());
    ShowSaveFailed(what, path, why, QStringLiteral("温度曲线"));
}

void TrendWindow::SaveData() {
    // One save at a time: dataSave_ is set until its Finished signal, and the button is disabled
    // meanwhile.
    if (dataSave_)
        return;
    const QString path = AskPath(QStringLiteral("保存数据"), QStringLiteral("csv"),
                                 QStringLiteral("CSV 文件 (*.csv)"));
    if (path.isEmpty())
        return;
    // The readings as they stand now; those that come meanwhile stay in
    // the trend for the next save. Closing the tool cancels a save still
    // running with its window: nothing is left of it.
    dataSave_ = new TrendCsvSave(model_.Readings(), path, this);
    // Progress goes straight to the bar, which runs 0 to 100.
    connect(dataSave_, &TrendCsvSave::Progressed, saveProgress_, &QProgressBar::setValue);
    connect(dataSave_, &TrendCsvSave::Finished, this, &TrendWindow::SaveDataEnded);
    ShowLiveText(*status_, QString());
    saveProgress_->setValue(0);
    saveProgress_->show();
    cancelSave_->show();
    saveData_->setEnabled(false);
    dataSave_->Start();
}

void TrendWindow::SaveDataEnded(const TrendCsv::SaveResult& result) {
    // Its thread is done; the job goes once its signal has returned.
    const QString chosen = dataSave_->Path();
    dataSave_->deleteLater();
    dataSave_ = nullptr;
    saveProgress_->hide();
    cancelSave_->hide();
    saveData_->setEnabled(true);
    const QString path = QDir::toNativeSeparators(chosen);
    switch (result.end) {
    case TrendCsv::End::Done:
        return ShowLiveText(*status_, QStringLiteral("数据已保存: ") + path);
    case TrendCsv::End::Cancelled:
        return ShowLiveText(*status_, QStringLiteral("已取消保存, 未写入文件: ") + path);
    case TrendCsv::End::Failed:
        break;
    }
    // Only Failed falls through to the failure message.
    SaveFailed(QStringLiteral("保存数据"), chosen, result.why);
}

void TrendWindow::SavePicture() {
    const QString path = AskPath(QStringLiteral("保存图片"), QStringLiteral("png"),
                                 QStringLiteral("PNG 图片 (*.png)"));
    if (path.isEmpty())
        return;
    // Grabbed after the dialog has closed, so the image shows the plot as it is now.
    const QImage image = plot_->Image();
    // QSaveFile writes aside and replaces the target only on commit, so a failure before commit
    // leaves any existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return SaveFailed(QStringLiteral("保存图片"), path, FileProblem::WhyNotWritten(path, file));
    if (!image.save(&file, "PNG")) {
        // Without a device error the encoder itself failed.
        const QString why = file.error() != QFileDevice::NoError
                                ? FileProblem::WhyNotWritten(path, file)
                                : QStringLiteral("PNG 编码失败");
        file.cancelWriting();
        return SaveFailed(QStringLiteral("保存图片"), path, why);
    }
    if (!file.commit())
        return SaveFailed(QStringLiteral("保存图片"), path, FileProblem::WhyNotWritten(path, file));
    ShowLiveText(*status_, QStringLiteral("图片已保存: ") + QDir::toNativeSeparators(path));
}
