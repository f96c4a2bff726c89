#pragma once

#include "SaveDialogs.h"
#include "TrendCsv.h"
#include "TrendView.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class TrendCsvSave;
class TrendPlot;
class TrendRecorder;
class TrendRecordingControls;

// "温度曲线": the trend of both channels and the module temperature in its
// own non-modal window. A span to look at, the plot, statistics for what is
// visible, the record saved as CSV or the plot as PNG, each only when the
// technician asks, and a recording that writes each reading as it comes.
class TrendWindow : public QWidget {
    Q_OBJECT
public:
    using FileChooser = ::FileChooser;

    TrendWindow(TrendModel& model, TrendRecorder& recorder, QWidget* parent = nullptr);

    void SetFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }
    const TrendView& View() const { return view_; }
    TrendPlot* Plot() const { return plot_; }

private:
    void BuildControls();
    void RefreshStatistics();
    void SaveData();
    void SaveDataEnded(const TrendCsv::SaveResult& result);
    void SavePicture();
    // The chosen path with `suffix` added when it has none, or empty.
    QString AskPath(const QString& caption, const QString& suffix, const QString& filter,
                    QFileDialog::Options options = {});
    void SaveFailed(const QString& what, const QString& path, const QString& why);

    TrendModel& model_;
    TrendView view_;
    FileChooser chooseFile_;
    bool refreshQueued_ = false;
    TrendCsvSave* dataSave_ = nullptr; // a child, while "保存数据…" runs
    TrendRecordingControls* recording_ = nullptr;

    QComboBox* span_ = nullptr;
    QPushButton* pause_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* saveData_ = nullptr;
    QPushButton* savePicture_ = nullptr;
    TrendPlot* plot_ = nullptr;
    QTableWidget* stats_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* saveProgress_ = nullptr;
    QPushButton* cancelSave_ = nullptr;
};
