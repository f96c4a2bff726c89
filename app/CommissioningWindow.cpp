/*
 * A top-level window over one CommissioningSession. Its buttons call the session, the session's
 * Changed redraws the table and buttons through ShowRows, and JobEnded reports in the result label
 * and, for a problem, a message box. Records go to RecordKeeper: SaveRecord sets storing_ and
 * waits for the Stored signal, which RecordStored answers. For closing, StopForClose sets closing_
 * and stops the job; the JobEnded that follows stores a record itself and emits JobStopped instead
 * of showing a box. File dialogs go through FileChooser functions that SetFileChoosers can
 * replace.
 */
#include "CommissioningWindow.h"

#include "CommissioningSession.h"
#include "Fonts.h"
#include "LaidOut.h"
#include "LiveReadings.h"
#include "LiveText.h"
#include "MessageBox.h"
#include "Profile.h"
#include "RecordKeeper.h"
#include "RecordsWindow.h"
#include "SaveWhole.h"
#include "Twips.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

using namespace LaidOut;

// Both the window title and the title of its message boxes.
const QString kTitle = QStringLiteral("配置与记录");
const QString kProfileFilter = QStringLiteral("配置文件 (*.ini);;所有文件 (*)");

// Column indices of the table; kColumns is their count.
enum Column { kItem, kModule, kProfile, kState, kColumns };

QLineEdit* TextBox(QWidget* parent, const char* name) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setFont(SongTi(kControlPt));
    return box;
}

// Wraps QFileDialog in the FileChooser shape, so a replacement can take its place.
FileChooser OpenFileDialog() {
    return [](QWidget* owner, const QString& caption, const QString& path, const QString& filter,
              QFileDialog::Options options) {
        return QFileDialog::getOpenFileName(owner, caption, path, filter, nullptr, options);
    };
}

// Only a text that changed is set, so a table fed by continuous reading
// does not flicker.
void SetCell(QTableWidget& table, int row, int column, const QString& text) {
    // Items are made on first use. Their flags lack ItemIsEditable, so cells can be selected but
    // not edited.
    QTableWidgetItem* item = table.item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        table.setItem(row, column, item);
    }
    if (item->text() != text)
        item->setText(text);
}

} // namespace

CommissioningWindow::CommissioningWindow(ModuleLink& link, LiveReadings& readings,
                                         const TrendModel& trend, RecordKeeper& keeper,
                                         QWidget* parent)
    : QWidget(parent, Qt::Window), session_(new CommissioningSession(link, readings, this)),
      trend_(trend), keeper_(keeper), chooseOpen_(OpenFileDialog()), chooseSave_(SaveFileDialog()) {
    setObjectName(QStringLiteral("CommissioningWindow"));
    setWindowTitle(kTitle);
    setFont(SongTi(kControlPt));
    BuildControls();
    connect(session_, &CommissioningSession::Changed, this, &CommissioningWindow::ShowRows);
    connect(session_, &CommissioningSession::JobEnded, this, &CommissioningWindow::JobEnded);
    connect(&keeper_, &RecordKeeper::Stored, this, &CommissioningWindow::RecordStored);
    // Checks made on the module before a new port was opened are not this one's.
    connect(&readings, &LiveReadings::Forgotten, this, [this] { checks_.clear(); });
    // Fills the table at once with the values the session started from.
    ShowRows();
    resize(640, 760);
}

CommissioningWindow::~CommissioningWindow() = default;

void CommissioningWindow::BuildControls() {
    auto* layout = new QVBoxLayout(this);

    auto* actions = new QHBoxLayout;
    readAll_ = Button(this, "cmdReadAll", QStringLiteral("读取全部"));
    loadProfile_ = Button(this, "cmdLoadProfile", QStringLiteral("载入配置…"));
    saveProfile_ = Button(this, "cmdSaveProfile", QStringLiteral("保存配置…"));
    writeDiffering_ = Button(this, "cmdWriteDiffering", QStringLiteral("写入不同项"));
    writeDiffering_->setToolTip(QStringLiteral("只写入与模块不同的项, 然后全部读回"));
    for (QPushButton* button : {readAll_, loadProfile_, saveProfile_, writeDiffering_})
        actions->addWidget(button);
    actions->addStretch();
    layout->addLayout(actions);

    // One row per FieldTable entry; row i is labelled from FieldTable()[i], and ShowRows writes
    // Rows()[i] into that same row.
    table_ = new QTableWidget(static_cast<int>(FieldTable().size()), kColumns, this);
    table_->setObjectName(QStringLiteral("tblValues"));
    table_->setHorizontalHeaderLabels({QStringLiteral("项目"), QStringLiteral("模块"),
                                       QStringLiteral("配置文件"), QStringLiteral("状态")});
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int row = 0; row < table_->rowCount(); ++row)
        SetCell(*table_, row, kItem, FieldLabel(FieldTable()[static_cast<std::size_t>(row)].field));
    layout->addWidget(table_, 1);

    registers_ = new QLabel(this);
    registers_->setObjectName(QStringLiteral("lblRegisters"));
    registers_->setToolTip(QStringLiteral("搜索所读的寄存器, 按模块发来的原样显示"));
    registers_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(registers_);
    result_ = new QLabel(this);
    result_->setObjectName(QStringLiteral("lblResult"));
    result_->setWordWrap(true);
    layout->addWidget(result_);

    auto* record = Frame(this, QStringLiteral("记录"));
    auto* form = new QFormLayout;
    tag_ = TextBox(record, "txtTag");
    note_ = TextBox(record, "txtNote");
    form->addRow(QStringLiteral("位号"), tag_);
    form->addRow(QStringLiteral("备注"), note_);
    auto* recordButtons = new QHBoxLayout;
    saveRecord_ = Button(record, "cmdSaveRecord", QStringLiteral("保存记录"));
    showRecords_ = Button(record, "cmdRecords", QStringLiteral("记录…"));
    recordButtons->addStretch();
    recordButtons->addWidget(saveRecord_);
    recordButtons->addWidget(showRecords_);
    auto* recordLayout = new QVBoxLayout(record);
    recordLayout->addLayout(form);
    recordLayout->addLayout(recordButtons);
    layout->addWidget(record);

    // Stays empty until AddChecks places a panel in it.
    checksPlace_ = new QVBoxLayout;
    layout->addLayout(checksPlace_);

    connect(readAll_, &QPushButton::clicked, this, [this] {
        // ShowRows runs even when the session declined to start a job, so the buttons match its
        // state either way.
        session_->ReadAll();
        ShowRows();
    });
    connect(writeDiffering_, &QPushButton::clicked, this, [this] {
        session_->WriteDiffering();
        ShowRows();
    });
    connect(loadProfile_, &QPushButton::clicked, this, &CommissioningWindow::LoadProfile);
    connect(saveProfile_, &QPushButton::clicked, this, &CommissioningWindow::SaveProfile);
    connect(saveRecord_, &QPushButton::clicked, this, &CommissioningWindow::SaveRecord);
    connect(showRecords_, &QPushButton::clicked, this, &CommissioningWindow::ShowRecords);
}

void CommissioningWindow::SetFileChoosers(FileChooser open, FileChooser save) {
    // Replacing the dialogs lets a caller supply paths without showing a dialog.
    chooseOpen_ = std::move(open);
    chooseSave_ = std::move(save);
}

void CommissioningWindow::AddChecks(QWidget* panel) {
    checksPlace_->addWidget(panel);
}

void CommissioningWindow::AddCheck(const CheckResult& result) {
    // Kept until LiveReadings forgets the module, and put into every record made meanwhile.
    checks_.push_back(result);
}

void CommissioningWindow::ShowRows() {
    const std::vector<CommissionRow> rows = session_->Rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i);
        SetCell(*table_, row, kModule, rows[i].module);
        SetCell(*table_, row, kProfile, rows[i].profile);
        SetCell(*table_, row, kState, RowStateText(rows[i].state));
    }
    const auto probe = session_->Probe();
    registers_->setText(QStringLiteral("寄存器 0000-0004: %1")
                            .arg(probe ? RegistersText(*probe) : QStringLiteral("—")));
    // What a job is still changing is neither saved nor recorded meanwhile.
    const bool busy = session_->Busy();
    // Loading a profile stays allowed while a job runs; saving a record also waits for a store
    // still in progress.
    for (QPushButton* button : {readAll_, writeDiffering_, saveProfile_})
        button->setEnabled(!busy);
    saveRecord_->setEnabled(!busy && !storing_);
}

void CommissioningWindow::JobEnded(const QString& summary, bool ok) {
    if (!closing_)
        return Tell(summary, !ok);
    // No one is left to read a message box: what was done goes into the record.
    ShowLiveText(*result_, summary);
    // A record is stored only if as-found values exist. storing_ is not set here, so RecordStored
    // ignores the answer.
    if (const auto record =
            session_->Record(tag_->text().trimmed(), note_->text().trimmed(), trend_, checks_))
        keeper_.Store(*record);
    // Emitted whether or not a record could be made.
    emit JobStopped();
}

bool CommissioningWindow::JobRunning() const {
    return session_->Busy();
}

void CommissioningWindow::StopForClose() {
    // Set before Stop so the JobEnded that follows takes the closing path.
    closing_ = true;
    session_->Stop();
}

void CommissioningWindow::Tell(const QString& text, bool problem) {
    ShowLiveText(*result_, text);
    if (problem)
        ShowMessage(text, MsgIcon::Warning, kTitle);
}

void CommissioningWindow::LoadProfile() {
    const QString path =
        chooseOpen_(this, QStringLiteral("载入配置"), QDir::homePath(), kProfileFilter, {});
    if (path.isEmpty())
        return;
    // A file with one wrong line is refused whole: nothing of it is written.
    const CheckedProfile checked = CheckProfile(path);
    if (!checked.error.isEmpty())
        return Tell(checked.error, true);
    session_->TakeProfile(checked.settings);
    Tell(QStringLiteral("已载入配置 %1").arg(QDir::toNativeSeparators(path)), false);
}

void CommissioningWindow::SaveProfile() {
    // Only what the module confirmed: values read from it, never a blank field.
    if (!session_->AsFound())
        return Tell(QStringLiteral("请先读取全部"), true);
    // The suggested name carries the current time in yyyyMMdd_HHmmss form, so saves made at
    // different seconds do not clash.
    const QString suggested = QDir::home().filePath(
        QStringLiteral("模块配置_%1.ini")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"))));
    const QString path = ChooseSavePath(chooseSave_, this, QStringLiteral("保存配置"), suggested,
                                        QStringLiteral("ini"), kProfileFilter);
    if (path.isEmpty())
        return;
    // The session's latest values are written, as ProfileText renders them.
    const QByteArray text = ProfileText(session_->Values()).toUtf8();
    // The writer succeeds only if every byte went out; SaveWhole returns an empty text on success,
    // otherwise the reason.
    if (const QString why =
            SaveWhole(path, [&](QIODevice& out) { return out.write(text) == text.size(); });
        !why.isEmpty())
        return ShowSaveFailed(QStringLiteral("保存配置"), path, why, kTitle);
    Tell(QStringLiteral("已保存配置 %1").arg(QDir::toNativeSeparators(path)), false);
}

void CommissioningWindow::SaveRecord() {
    // A second click while a store is pending is ignored.
    if (storing_)
        return;
    const auto record =
        session_->Record(tag_->text().trimmed(), note_->text().trimmed(), trend_, checks_);
    if (!record)
        return Tell(QStringLiteral("请先读取全部"), true);
    storing_ = true;
    saveRecord_->setEnabled(false);
    ShowLiveText(*result_, QStringLiteral("正在保存记录…"));
    // Kept for RecordStored, which gets only the store's result, not the record.
    passed_ = record->Passed();
    keeper_.Store(*record);
}

void CommissioningWindow::RecordStored(const StoreResult& result) {
    // Results of stores this window did not start through SaveRecord, the one made on closing
    // included, are ignored.
    if (!storing_)
        return;
    storing_ = false;
    // Enabled again only if no job is running meanwhile.
    saveRecord_->setEnabled(!session_->Busy());
    const QString outcome = QStringLiteral("结论: %1").arg(OutcomeText(passed_));
    QString text;
    switch (result.outcome) {
    case StoreResult::Outcome::Stored:
        text = QStringLiteral("记录已保存 (标识 %1), %2").arg(ShortIdentity(result.uid), outcome);
        break;
    case StoreResult::Outcome::KeptLocally:
        text = QStringLiteral("记录已保存在本机 (标识 %1), 等待上传, %2")
                   .arg(ShortIdentity(result.uid), outcome);
        break;
    case StoreResult::Outcome::NotStored:
        text = QStringLiteral("记录未保存");
        break;
    }
    if (!result.message.isEmpty())
        text += QStringLiteral("\n") + result.message;
    ShowLiveText(*result_, text);
    ShowMessage(text,
                result.outcome == StoreResult::Outcome::NotStored ? MsgIcon::Warning
                                                                  : MsgIcon::Information,
                kTitle);
}

RecordsWindow* CommissioningWindow::Records() const {
    // Null until ShowRecords first creates the window, and again once that window is gone.
    return records_.data();
}

void CommissioningWindow::ShowRecords() {
    // Created once as a child of this window, then only raised.
    if (!records_) {
        records_ = new RecordsWindow(keeper_, this);
        CentreOnScreen(*records_);
    }
    BringToFront(*records_);
}
