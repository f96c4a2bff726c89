#pragma once

#include "RecordStore.h"
#include "SaveDialogs.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QPagedPaintDevice;
class QPushButton;
class QTableWidget;
class RecordKeeper;

// "记录": the stored commissioning records, newest first, each by its
// identity, those still waiting for the shared store marked "待发送", in a
// window of its own (not modal). A search by tag; the chosen record printed
// or exported as its one-page report (PDF); the list as it stands exported
// as CSV. Everything it asks of the store comes back later: the window
// never waits for the database.
class RecordsWindow : public QWidget {
    Q_OBJECT
public:
    // Asks for a printer (the print dialog) and returns it set up, or null
    // when the technician cancels. QPrintDialog unless tests replace it.
    using PrinterChooser = std::function<std::unique_ptr<QPagedPaintDevice>(QWidget* parent)>;

    explicit RecordsWindow(RecordKeeper& keeper, QWidget* parent = nullptr);
    ~RecordsWindow() override;

    void SetFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }
    void SetPrinterChooser(PrinterChooser chooser) { choosePrinter_ = std::move(chooser); }

    // Lists again, with the search as it stands.
    void Refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void ShowList(const ListResult& result);
    void UpdateButtons();
    // The chosen record's uid; null when none is chosen.
    QUuid ChosenUid() const;
    // Loads the chosen record, then hands it to `use`; a record that cannot
    // be read is said.
    void WithChosenRecord(std::function<void(const CommissioningRecord&)> use);
    void Print(const CommissioningRecord& record);
    void ExportPdf(const CommissioningRecord& record);
    void ExportCsv();
    void Tell(const QString& text);

    RecordKeeper& keeper_;
    FileChooser chooseFile_;
    PrinterChooser choosePrinter_;
    std::vector<RecordSummary> records_; // as listed, row by row
    quint64 listSerial_ = 0;             // answers to an older search are passed over
    bool loading_ = false;               // a record is on its way for print or export

    QLineEdit* search_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* print_ = nullptr;
    QPushButton* exportPdf_ = nullptr;
    QPushButton* exportCsv_ = nullptr;
};
