/*
 * The window's list of commissioning records, filled by asking the RecordKeeper and drawing
 * whatever answer comes back later. Each search edit, Refresh click or showing of the window asks
 * for a new list under a fresh serial, and only the answer carrying the latest serial is drawn, so
 * a slow answer to an older search never overwrites a newer one. Print and PDF export first load
 * the full chosen record through the keeper, with loading_ holding their buttons off until it
 * arrives; CSV export writes the summaries as listed. records_ and the table rows stay index for
 * index, which ChosenUid relies on.
 */
#include "RecordsWindow.h"

#include "Fonts.h"
#include "LiveText.h"
#include "MessageBox.h"
#include "RecordCsv.h"
#include "RecordKeeper.h"
#include "RecordReport.h"
#include "RecordValues.h"

#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr qreal kControlPt = 9;

const QString kTitle = QStringLiteral("记录");

// The headers in the order ShowList fills each row; the three column constants below count on this
// order, so moving a header means moving them too.
const QStringList kColumns{
    QStringLiteral("标识"), QStringLiteral("时间"),   QStringLiteral("位号"),
    QStringLiteral("串口"), QStringLiteral("波特率"), QStringLiteral("站地址"),
    QStringLiteral("结果"), QStringLiteral("备注"),   QStringLiteral("待发送")};

// Where the outcome, the note and the waiting mark stand among kColumns.
constexpr int kOutcomeColumn = 6;
constexpr int kNoteColumn = 7;
constexpr int kWaitingColumn = 8;

// Ink of the outcome cell of a record that did not pass.
const QColor kFailedInk(190, 0, 0);

// A push button with an object name, the control font and a tooltip, owned by `parent` as a Qt
// child.
QPushButton* Button(QWidget* parent, const char* name, const QString& caption, const QString& tip) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setFont(SongTi(kControlPt));
    button->setToolTip(tip);
    return button;
}

// A cell that can be selected but not edited: ItemIsEditable is left out of the flags, on top of
// the table's NoEditTriggers.
QTableWidgetItem* Cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

// A tag as part of a file name: what a file system refuses becomes "_".
QString FileNamePart(const QString& text) {
    // Backslash, slash, colon, asterisk, question mark, double quote, angle brackets, bar and
    // control characters 0x00 to 0x1f are each replaced one for one, so a tag "A/B:1" gives
    // "A_B_1"; surrounding blanks are then trimmed.
    static const QRegularExpression refused(QStringLiteral(R"([\\/:*?"<>|\x00-\x1f])"));
    return QString(text).replace(refused, QStringLiteral("_")).trimmed();
}

// The report names and shows values as the window does.
ReportFields Fields() {
    return {RecordLabel, RecordText};
}

// The default PrinterChooser: an A4 high-resolution printer offered in the print dialog, handed to
// the caller only when accepted and otherwise freed here as the unique_ptr leaves scope.
std::unique_ptr<QPagedPaintDevice> PrintDialog(QWidget* parent) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setPageSize(QPageSize(QPageSize::A4));
    QPrintDialog dialog(printer.get(), parent);
    dialog.setWindowTitle(QStringLiteral("打印记录"));
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    return printer;
}

} // namespace

// The file and printer choosers start as the real dialogs; SetFileChooser and SetPrinterChooser
// may replace them afterwards.
RecordsWindow::RecordsWindow(RecordKeeper& keeper, QWidget* parent)
    : QWidget(parent, Qt::Window), keeper_(keeper), chooseFile_(SaveFileDialog()),
      choosePrinter_(PrintDialog) {
    setObjectName(QStringLiteral("RecordsWindow"));
    setWindowTitle(kTitle);
    setFont(SongTi(kControlPt));
    BuildControls();
    // A record stored meanwhile shows without asking.
    connect(&keeper_, &RecordKeeper::Stored, this, [this] {
        // A hidden window skips the list: showEvent lists afresh when it opens again, so nothing
        // stored meanwhile is missed.
        if (isVisible())
            Refresh();
    });
    resize(860, 520);
}

RecordsWindow::~RecordsWindow() = default;

void RecordsWindow::BuildControls() {
    auto* searchLabel = new QLabel(QStringLiteral("位号(&S):"), this);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("search"));
    search_->setPlaceholderText(QStringLiteral("输入位号的一部分查找"));
    search_->setClearButtonEnabled(true);
    // The &S in the label makes Alt+S move the focus to the search field.
    searchLabel->setBuddy(search_);
    refresh_ = Button(this, "refresh", QStringLiteral("刷新"), QStringLiteral("重新读取记录"));
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(searchLabel);
    searchRow->addWidget(search_, 1);
    searchRow->addWidget(refresh_);

    // One column per header; the rows are set by ShowList.
    table_ = new QTableWidget(0, static_cast<int>(kColumns.size()), this);
    table_->setObjectName(QStringLiteral("records"));
    table_->setAccessibleName(QStringLiteral("记录列表"));
    table_->setHorizontalHeaderLabels(kColumns);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    // Every column is as wide as its text, except the note column, which takes whatever width is
    // left over.
    table_->horizontalHeader()->setStretchLastSection(false);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(kNoteColumn, QHeaderView::Stretch);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    status_->setAccessibleName(QStringLiteral("记录状态"));
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    print_ = Button(this, "print", QStringLiteral("打印…"), QStringLiteral("打印所选记录的报告"));
    exportPdf_ = Button(this, "exportPdf", QStringLiteral("导出PDF…"),
                        QStringLiteral("所选记录的报告存为 PDF 文件"));
    exportCsv_ = Button(this, "exportCsv", QStringLiteral("导出CSV…"),
                        QStringLiteral("列表中的记录存为 CSV 文件"));
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(print_);
    buttonRow->addWidget(exportPdf_);
    buttonRow->addWidget(exportCsv_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(searchRow);
    layout->addWidget(table_, 1);
    // A line of its own: what it says of the store may take several.
    layout->addWidget(status_);
    layout->addLayout(buttonRow);

    // Each keystroke lists afresh; the serial in Refresh keeps only the answer to the latest one.
    connect(search_, &QLineEdit::textChanged, this, &RecordsWindow::Refresh);
    connect(refresh_, &QPushButton::clicked, this, &RecordsWindow::Refresh);
    connect(table_, &QTableWidget::itemSelectionChanged, this, &RecordsWindow::UpdateButtons);
    connect(print_, &QPushButton::clicked, this,
            [this] { WithChosenRecord([this](const CommissioningRecord& r) { Print(r); }); });
    connect(exportPdf_, &QPushButton::clicked, this,
            [this] { WithChosenRecord([this](const CommissioningRecord& r) { ExportPdf(r); }); });
    // CSV needs no load: it writes the summaries already in records_.
    connect(exportCsv_, &QPushButton::clicked, this, &RecordsWindow::ExportCsv);
    // Nothing is listed yet, so print, PDF and CSV start disabled.
    UpdateButtons();
}

void RecordsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Lists on every showing, so the window is current each time it opens.
    Refresh();
}

void RecordsWindow::Refresh() {
    // Each call takes a new serial, and its answer is drawn only if no later call was made by
    // then. Typing "T" then "T1" sends serials 1 and 2; if the answer for "T" comes last, 1 no
    // longer equals listSerial_ and it is dropped.
    const quint64 serial = ++listSerial_;
    // The filter is the trimmed search text with std::nullopt as its second field; `this` as
    // context means no answer is delivered once the window is gone.
    keeper_.List({search_->text().trimmed(), std::nullopt}, this,
                 [this, serial](const ListResult& result) {
                     if (serial == listSerial_)
                         ShowList(result);
                 });
}

void RecordsWindow::ShowList(const ListResult& result) {
    // Read before the rows are replaced, so the same record can be chosen again in the new list
    // wherever it now stands.
    const QUuid chosen = ChosenUid();
    // Without the server, what this bench holds: its own records.
    records_ = result.records;
    // setRowCount grows or shrinks the table to the new list; every cell of each row is replaced
    // below.
    table_->setRowCount(static_cast<int>(records_.size()));
    for (int row = 0; row < table_->rowCount(); ++row) {
        const RecordSummary& record = records_[static_cast<std::size_t>(row)];
        // One text per column in kColumns' order; the time is shown in local time.
        const QStringList texts{
            ShortIdentity(record.uid),
            record.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
            record.tag,
            record.port,
            QString::number(record.baud),
            QString::number(record.station),
            OutcomeText(record.passed),
            record.note,
            record.waiting ? QStringLiteral("待发送") : QString(),
        };
        for (int column = 0; column < texts.size(); ++column)
            table_->setItem(row, column, Cell(texts[column]));
        if (!record.passed)
            table_->item(row, kOutcomeColumn)->setForeground(kFailedInk);
        if (record.waiting)
            table_->item(row, kWaitingColumn)
                ->setToolTip(
                    QStringLiteral("记录保存在本机, 尚未送到记录服务器; 下次保存记录时发送"));
        // Selecting the row may run UpdateButtons through itemSelectionChanged; records_ already
        // holds the new list, so ChosenUid reads it correctly.
        if (!chosen.isNull() && record.uid == chosen)
            table_->selectRow(row);
    }
    // A failure with nothing listed shows only the error; otherwise the count, followed on its own
    // line by any message the store added, so a failed list that still brought records shows both.
    if (!result.ok && records_.empty())
        Tell(QStringLiteral("无法读取记录: ") + result.message);
    else
        Tell(QStringLiteral("共 %1 条记录").arg(records_.size()) +
             (result.message.isEmpty() ? QString() : u'\n' + result.message));
    UpdateButtons();
}

void RecordsWindow::UpdateButtons() {
    // Print and PDF need a chosen row and no load under way; CSV needs only a non-empty list and
    // stays available while a record loads.
    const bool chosen = !ChosenUid().isNull() && !loading_;
    print_->setEnabled(chosen);
    exportPdf_->setEnabled(chosen);
    exportCsv_->setEnabled(!records_.empty());
}

QUuid RecordsWindow::ChosenUid() const {
    const QList<QTableWidgetItem*> selected = table_->selectedItems();
    if (selected.isEmpty())
        return QUuid();
    // Selection is single and by rows, so every selected item shares one row and the first tells
    // it; the bounds check covers a row with no entry in records_.
    const auto row = static_cast<std::size_t>(selected.front()->row());
    return row < records_.size() ? records_[row].uid : QUuid();
}

void RecordsWindow::WithChosenRecord(std::function<void(const CommissioningRecord&)> use) {
    const QUuid uid = ChosenUid();
    // A second click while a load is on its way does nothing.
    if (uid.isNull() || loading_)
        return;
    // loading_ keeps both report buttons disabled until the answer comes, whether or not it brings
    // a record.
    loading_ = true;
    UpdateButtons();
    // The answer comes on this window's thread and only while the window lives; the chosen row may
    // have changed by then, but `use` gets the record asked for.
    keeper_.Load(uid, this, [this, use](const LoadResult& result) {
        loading_ = false;
        UpdateButtons();
        // A record that cannot be read is said in a message box, and nothing is printed or
        // exported.
        if (!result.record)
            return ShowMessage(QStringLiteral("无法读取记录:\n") + result.message,
                               MsgIcon::Critical, kTitle);
        use(*result.record);
    });
}

void RecordsWindow::Print(const CommissioningRecord& record) {
    // Null means the dialog was cancelled: nothing is done or said.
    const std::unique_ptr<QPagedPaintDevice> printer = choosePrinter_(this);
    if (!printer)
        return;
    if (!RecordReport::Print(*printer, record, Fields()))
        return ShowMessage(QStringLiteral("打印失败: 打印机不能使用, 记录 %1 的报告未打印")
                               .arg(ShortIdentity(record.uid)),
                           MsgIcon::Critical, kTitle);
    Tell(QStringLiteral("已打印记录 %1 %2").arg(ShortIdentity(record.uid), record.tag));
}

void RecordsWindow::ExportPdf(const CommissioningRecord& record) {
    // Suggested name from the tag made fit for a file name and the record's local time: tag
    // "TT/101" at 14:05:09 gives 调试记录_TT_101_<yyyyMMdd>_140509.pdf.
    const QString name =
        QStringLiteral("调试记录_%1_%2.pdf")
            .arg(FileNamePart(record.tag),
                 record.time.toLocalTime().toString(QStringLiteral("yyyyMMdd_HHmmss")));
    // Suggested in the home directory; ChooseSavePath adds .pdf when the chosen name has no
    // suffix.
    const QString path =
        ChooseSavePath(chooseFile_, this, QStringLiteral("导出PDF"), QDir::home().filePath(name),
                       QStringLiteral("pdf"), QStringLiteral("PDF 文件 (*.pdf)"));
    if (path.isEmpty())
        return;
    // WritePdf returns empty on success, otherwise the reason, which goes into the failure box
    // with the path.
    if (const QString why = RecordReport::WritePdf(record, Fields(), path); !why.isEmpty())
        return ShowSaveFailed(QStringLiteral("导出PDF"), path, why, kTitle);
    Tell(QStringLiteral("报告已导出: ") + QDir::toNativeSeparators(path));
}

void RecordsWindow::ExportCsv() {
    // The suggested name carries the current time rather than a record's, since the file holds the
    // whole list.
    const QString path = ChooseSavePath(
        chooseFile_, this, QStringLiteral("导出CSV"),
        QDir::home().filePath(
            QStringLiteral("调试记录列表_%1.csv")
                .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")))),
        QStringLiteral("csv"), QStringLiteral("CSV 文件 (*.csv)"));
    if (path.isEmpty())
        return;
    // Saves records_ as listed, so the search in force decides what is exported.
    if (const QString why = RecordCsv::Save(records_, path); !why.isEmpty())
        return ShowSaveFailed(QStringLiteral("导出CSV"), path, why, kTitle);
    Tell(QStringLiteral("列表已导出: ") + QDir::toNativeSeparators(path));
}

void RecordsWindow::Tell(const QString& text) {
    ShowLiveText(*status_, text);
}
