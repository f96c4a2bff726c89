#pragma once

#include "CommissioningRecord.h"
#include "SaveDialogs.h"

#include <QPointer>
#include <QWidget>
#include <vector>

class CommissioningSession;
class LiveReadings;
class ModuleLink;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QVBoxLayout;
class RecordKeeper;
class RecordsWindow;
class TrendModel;
struct StoreResult;

// "配置与记录": one module's commissioning in a window of its own (not
// modal). Every value read into a table beside a profile's, only what
// differs written, the profile saved from what the module confirmed, and
// the hand-over kept as a commissioning record.
class CommissioningWindow : public QWidget {
    Q_OBJECT
public:
    CommissioningWindow(ModuleLink& link, LiveReadings& readings, const TrendModel& trend,
                        RecordKeeper& keeper, QWidget* parent = nullptr);
    ~CommissioningWindow() override;

    // "载入配置…" asks with `open`, "保存配置…" with `save`. QFileDialog's
    // unless tests replace them.
    void SetFileChoosers(FileChooser open, FileChooser save);
    // The wiring checks' panel goes below the record's fields.
    void AddChecks(QWidget* panel);
    // "记录…"'s window; null until first shown.
    RecordsWindow* Records() const;

    // A job is changing or reading the module.
    bool JobRunning() const;
    // The tool is closing: the job stops between writes, and the record of
    // what it did is kept, marked stopped; JobStopped follows.
    void StopForClose();

signals:
    // The job StopForClose stopped has ended and its record is on its way.
    void JobStopped();

public slots:
    // A check's result goes into the record.
    void AddCheck(const CheckResult& result);

private:
    void BuildControls();
    void ShowRows();
    void JobEnded(const QString& summary, bool ok);
    void LoadProfile();
    void SaveProfile();
    void SaveRecord();
    void RecordStored(const StoreResult& result);
    void ShowRecords();
    void Tell(const QString& text, bool problem);

    CommissioningSession* session_ = nullptr;
    const TrendModel& trend_;
    RecordKeeper& keeper_;
    FileChooser chooseOpen_;
    FileChooser chooseSave_;
    std::vector<CheckResult> checks_;
    bool storing_ = false; // a record of this window is on its way to the store
    bool passed_ = false;  // that record's outcome
    bool closing_ = false; // the tool closes once the job has stopped
    QPointer<RecordsWindow> records_;

    QPushButton* readAll_ = nullptr;
    QPushButton* loadProfile_ = nullptr;
    QPushButton* saveProfile_ = nullptr;
    QPushButton* writeDiffering_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* registers_ = nullptr;
    QLabel* result_ = nullptr;
    QLineEdit* tag_ = nullptr;
    QLineEdit* note_ = nullptr;
    QPushButton* saveRecord_ = nullptr;
    QPushButton* showRecords_ = nullptr;
    QVBoxLayout* checksPlace_ = nullptr;
};
