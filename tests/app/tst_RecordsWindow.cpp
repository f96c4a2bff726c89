// "记录" as a technician uses it, offscreen, on a record file of its own:
// the list newest first, each record by its identity, with what waits to be
// sent, the search by tag, the chosen record's report printed and exported
// as PDF, the list as CSV, and a store that cannot be reached said plainly,
// the records of the local file listed still.
#include "MessageRecorder.h"
#include "RecordCsv.h"
#include "RecordKeeper.h"
#include "RecordsWindow.h"
#include "SampleRecord.h"
#include "SmallDisk.h"
#include "StoppedDiskRows.h"
#include "TestFiles.h"
#include "WindowDriver.h"

#include <QLabel>
#include <QPdfWriter>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Base time of every record made here. Expected times and the suggested PDF name are derived from
// it through toLocalTime, so they follow the zone the test runs in rather than fixed text.
const QDateTime kT0(QDate(2026, 3, 1), QTime(0, 30), Qt::UTC);
// Nothing listens on port 1.
const QString kUnreachable = QStringLiteral("postgresql://qx57@127.0.0.1:1/records");

// A record of the file: `hours` after kT0; one whose station did not read
// back as written is "不合格".
CommissioningRecord Made(const QString& tag, int hours, bool passed = true) {
    // All values except time and the failed station reading come from SampleRecord, including the
    // port, baud, third field and note that the list test expects in columns 3 to 5 and 7.
    CommissioningRecord record = SampleRecord(tag);
    // hours * 3600 turns the offset into seconds. Made(tag, 2) lands two hours after kT0, which is
    // what places PT-201 above TT-102 in a newest-first list.
    record.time = kT0.addSecs(hours * 3600);
    // The as-left station value is raised by one so that it no longer matches. If asLeft held no
    // "station" entry, the loop would change nothing and the record would still pass.
    if (!passed)
        for (RecordValue& value : record.asLeft)
            if (value.key == QLatin1String("station"))
                value.value += 1;
    return record;
}

// The window on its keeper, with the dialogs answered by the test.
struct Rig {
    // Declared before window so the keeper is built first and destroyed last; the window is
    // constructed with a reference to it.
    RecordKeeper keeper;
    RecordsWindow window{keeper};
    // The tests expect this to be empty after every action that succeeds, and to hold exactly one
    // entry when an export is refused.
    MessageRecorder messages;
    QString chosenPath;                          // what the save dialog answers
    QStringList asked;                           // its captions
    QStringList suggested;                       // the paths it suggested
    std::function<QPagedPaintDevice*()> printer; // what the print dialog answers
    // Counts each call to the printer chooser, whether or not printer yields a device.
    int printAsked = 0;

    // Both dialog answers are installed before show, so no real dialog is ever opened. A QVERIFY
    // failure below only returns from the constructor; the failure is still recorded for the test.
    explicit Rig(const QString& address, const QString& file) : keeper(address, file) {
        // Each save-dialog call appends its caption and suggested path, then answers with
        // chosenPath as it is at the time of the click.
        window.SetFileChooser([this](QWidget*, const QString& caption, const QString& path,
                                     const QString&, QFileDialog::Options) {
            asked << caption;
            suggested << path;
            return chosenPath;
        });
        window.SetPrinterChooser([this](QWidget*) {
            ++printAsked;
            // Returns null while printer is unset, which the printing test treats as the
            // technician cancelling. When a device is returned, it passes to the window inside a
            // unique_ptr.
            return std::unique_ptr<QPagedPaintDevice>(printer ? printer() : nullptr);
        });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    // Children are found by object name. Every accessor here depends on the window naming its
    // widgets "records", "status", "search" and the button names the tests click.
    template <class W> W* Get(const char* name) { return WindowDriver::Find<W>(window, name); }
    void Click(const char* name) { QTest::mouseClick(Get<QPushButton>(name), Qt::LeftButton); }
    QTableWidget* Table() { return Get<QTableWidget>("records"); }
    QString Status() { return Get<QLabel>("status")->text(); }

    // Reads only the rows currently shown, so after a search it reflects the narrowed list. Each
    // cell of the column must have an item, since item() is dereferenced directly.
    QStringList Column(int column) {
        QStringList texts;
        for (int row = 0; row < Table()->rowCount(); ++row)
            texts << Table()->item(row, column)->text();
        return texts;
    }
    // Column 2 holds the tag. Choose looks up and clicks rows in this same column.
    QStringList Tags() { return Column(2); }

    // Clicks the row of `tag`.
    void Choose(const QString& tag) {
        // indexOf gives -1 when the tag is not shown, and the next check catches that.
        const int row = static_cast<int>(Tags().indexOf(tag));
        QVERIFY2(row >= 0, qPrintable(tag));
        // The click lands at the centre of the tag cell on the viewport, as a mouse would. The
        // check after it expects a chosen row to enable PDF export.
        const QRect cell = Table()->visualItemRect(Table()->item(row, 2));
        QTest::mouseClick(Table()->viewport(), Qt::LeftButton, {}, cell.center());
        QVERIFY(Get<QPushButton>("exportPdf")->isEnabled());
    }
};

// A file counts as a PDF if it opens, starts with the PDF signature and is larger than 1000 bytes,
// so an empty or cut-short file fails. size() reports the whole file, not what remains after the 5
// bytes read.
bool IsPdf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(5) == "%PDF-" && file.size() > 1000;
}

} // namespace

class TestRecordsWindow : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Filled once in initTestCase and read by every Open, which expects exactly four rows; no test
    // may store into it.
    QString file_;
    QStringList identities_; // of the records of file_, newest first

    // Uses no server address, so only the file's records are listed. The lambda is needed because
    // QTRY_COMPARE expands to a bare return on failure, which cannot compile in a function
    // returning unique_ptr.
    std::unique_ptr<Rig> Open() {
        auto rig = std::make_unique<Rig>(QString(), file_);
        // Four records, one still waiting.
        [&] { QTRY_COMPARE(rig->Table()->rowCount(), 4); }();
        return rig;
    }

private slots:
    void initTestCase() {
        file_ = dir_.filePath(QStringLiteral("qx57/records.sqlite"));
        // With no server address, each record goes straight into the file and is reported Stored.
        RecordStore local(file_);
        for (const CommissioningRecord& record :
             {Made(QStringLiteral("TT-101"), 0), Made(QStringLiteral("TT-102"), 1),
              Made(QStringLiteral("PT-201"), 2, false)}) {
            QCOMPARE(local.Store(record).outcome, StoreResult::Outcome::Stored);
            // Prepending in store order gives newest first: after the loop the list is PT-201,
            // TT-102, TT-101, and TT-103 is then added in front.
            identities_.prepend(ShortIdentity(record.uid));
        }
        // Nothing listens on port 1: the record waits in the file.
        RecordStore unreachable(std::get<StoreAddress>(ParseStoreAddress(kUnreachable)), file_);
        // Three hours after kT0 makes it the newest record, so it is the first row and the only
        // one marked waiting in column 8.
        const CommissioningRecord waiting = Made(QStringLiteral("TT-103"), 3);
        QCOMPARE(unreachable.Store(waiting).outcome, StoreResult::Outcome::KeptLocally);
        identities_.prepend(ShortIdentity(waiting.uid));
    }

    void listsNewestFirstWithWhatWaits() {
        const auto rig = Open();
        QCOMPARE(rig->Tags(), (QStringList{"TT-103", "PT-201", "TT-102", "TT-101"}));
        QCOMPARE(rig->Column(0), identities_);
        // Local time: the test runs in Asia/Shanghai, eight hours from UTC.
        QCOMPARE(rig->Column(1).last(), kT0.toLocalTime().toString("yyyy-MM-dd HH:mm:ss"));
        QCOMPARE(rig->Column(3).first(), QStringLiteral("COM1"));
        QCOMPARE(rig->Column(4).first(), QStringLiteral("9600"));
        QCOMPARE(rig->Column(5).first(), QStringLiteral("3"));
        // PT-201, made with passed false, is the only failing row and sits second in the list.
        QCOMPARE(rig->Column(6), (QStringList{"合格", "不合格", "合格", "合格"}));
        QCOMPARE(rig->Column(7).first(), QStringLiteral("更换热电偶后重新调试"));
        QCOMPARE(rig->Column(8), (QStringList{"待发送", "", "", ""}));
        QVERIFY2(rig->Status().contains(QStringLiteral("共 4 条记录")), qPrintable(rig->Status()));
        // Nothing chosen, nothing to print.
        QVERIFY(!rig->Get<QPushButton>("print")->isEnabled());
        QVERIFY(!rig->Get<QPushButton>("exportPdf")->isEnabled());
        QVERIFY(rig->messages.isEmpty());
    }

    // Each row begins with the search already narrowed to "TT-1" by the test. "either case" shows
    // that matching ignores case, and "cleared" shows that an empty search lists all four records
    // again.
    void theSearchNarrowsTheListByTag_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("tags");
        QTest::newRow("either case") << "tt-10" << QStringList{"TT-103", "TT-102", "TT-101"};
        QTest::newRow("one") << "PT" << QStringList{"PT-201"};
        QTest::newRow("none") << "XX" << QStringList{};
        QTest::newRow("cleared") << "" << QStringList{"TT-103", "PT-201", "TT-102", "TT-101"};
    }
    void theSearchNarrowsTheListByTag() {
        QFETCH(QString, typed);
        QFETCH(QStringList, tags);
        const auto rig = Open();
        // Narrowing first means every typed value replaces a non-empty search, so the "cleared"
        // row really removes a filter.
        WindowDriver::TypeOver(rig->Get<QLineEdit>("search"), QStringLiteral("TT-1"));
        QTRY_COMPARE(rig->Table()->rowCount(), 3);
        WindowDriver::TypeOver(rig->Get<QLineEdit>("search"), typed);
        QTRY_COMPARE(rig->Tags(), tags);
        // CSV export is enabled exactly when at least one row is shown.
        QCOMPARE(rig->Get<QPushButton>("exportCsv")->isEnabled(), !tags.isEmpty());
    }

    void theChosenReportIsExportedAsPdf() {
        const auto rig = Open();
        rig->Choose(QStringLiteral("TT-102"));
        // The answer has no .pdf suffix; the check below looks for path plus ".pdf", so the window
        // appends the extension.
        const QString path = dir_.filePath(QStringLiteral("TT-102 report"));
        rig->chosenPath = path;
        rig->Click("exportPdf");
        QTRY_VERIFY2(rig->Status().contains(QStringLiteral("报告已导出")),
                     qPrintable(rig->Status()));
        QCOMPARE(rig->asked, QStringList{"导出PDF"});
        QVERIFY2(
            rig->suggested[0].endsWith(QStringLiteral("调试记录_TT-102_") +
                                       kT0.addSecs(3600).toLocalTime().toString("yyyyMMdd_HHmmss") +
                                       QStringLiteral(".pdf")),
            qPrintable(rig->suggested[0]));
        QVERIFY(IsPdf(path + QStringLiteral(".pdf")));
        QVERIFY(rig->messages.isEmpty());

        // A folder that cannot be written: said, and no file.
        const QString refused =
            UnwritablePath(dir_, QStringLiteral("ro")) + QStringLiteral("/r.pdf");
        // The second export must raise exactly one message and must not leave the file behind.
        rig->chosenPath = refused;
        rig->Click("exportPdf");
        QTRY_COMPARE(rig->messages.size(), 1);
        QVERIFY2(rig->messages[0].text.startsWith(QStringLiteral("导出PDF失败, 文件未写入")),
                 qPrintable(rig->messages[0].text));
        QVERIFY(!QFile::exists(refused));
    }

    void theChosenReportIsPrinted() {
        const auto rig = Open();
        rig->Choose(QStringLiteral("PT-201"));
        // The technician cancels the print dialog: nothing happens.
        rig->Click("print");
        // printer is still unset, so the chooser answers null. The print button must stay enabled
        // afterwards.
        QTRY_COMPARE(rig->printAsked, 1);
        QVERIFY(rig->Get<QPushButton>("print")->isEnabled());

        const QString path = dir_.filePath(QStringLiteral("printed.pdf"));
        // path is captured by reference, which holds only while this function runs. The click
        // below is the only call, and the window receives the QPdfWriter through the chooser's
        // unique_ptr.
        rig->printer = [&path] { return new QPdfWriter(path); };
        rig->Click("print");
        // identities_[1] is PT-201's short identity, second in the newest-first list.
        QTRY_VERIFY2(
            rig->Status().contains(QStringLiteral("已打印记录 %1 PT-201").arg(identities_[1])),
            qPrintable(rig->Status()));
        QCOMPARE(rig->printAsked, 2);
        QVERIFY(IsPdf(path));
        QVERIFY(rig->messages.isEmpty());
    }

    void theListAsShownIsExportedAsCsv() {
        const auto rig = Open();
        // "TT" leaves the three TT records. The export must contain exactly these, in the order
        // shown.
        WindowDriver::TypeOver(rig->Get<QLineEdit>("search"), QStringLiteral("TT"));
        QTRY_COMPARE(rig->Table()->rowCount(), 3);
        const QString path = dir_.filePath(QStringLiteral("list.csv"));
        rig->chosenPath = path;
        rig->Click("exportCsv");
        QTRY_VERIFY2(rig->Status().contains(QStringLiteral("列表已导出")),
                     qPrintable(rig->Status()));
        QCOMPARE(rig->asked, QStringList{"导出CSV"});
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The file starts with the UTF-8 byte-order mark, which is cut off before splitting into
        // CRLF-ended lines.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 5); // header, three records, the last line end
        QCOMPARE(lines[0], RecordCsv::Header());
        // TT-103, the waiting record, is the first data line, and its last field carries the
        // waiting mark.
        QVERIFY(lines[1].contains(QStringLiteral(",TT-103,")) &&
                lines[1].endsWith(QStringLiteral(",是")));
        QVERIFY(lines[2].contains(QStringLiteral(",TT-102,")));
        QVERIFY(lines[3].contains(QStringLiteral(",TT-101,")));
    }

    void aRecordStoredMeanwhileShows() {
        // A fresh file in its own folder, so the list starts empty. The record stored through the
        // keeper afterwards must reach the table with no action in the window.
        Rig rig(QString(), dir_.filePath(QStringLiteral("meanwhile/records.sqlite")));
        QTRY_VERIFY2(rig.Status().contains(QStringLiteral("共 0 条记录")),
                     qPrintable(rig.Status()));
        rig.keeper.Store(Made(QStringLiteral("TT-104"), 4));
        QTRY_COMPARE(rig.Tags(), QStringList{"TT-104"});
    }

    // Listing only reads: a record file on a disk turned read-only, or
    // one that filled up, is listed, and the line under the list says which.
    void aFolderThatCannotBeWrittenIsStillListed_data() { StoppedDiskRows(); }
    void aFolderThatCannotBeWrittenIsStillListed() {
        QFETCH(bool, full);
        // A disk of 1 << 20 bytes, one megabyte. Where it cannot be mounted, the test is skipped
        // and the disk's reason is reported.
        SmallDisk disk(1 << 20);
        if (!disk.Mounted())
            QSKIP(qPrintable(disk.Why()));
        const QString file = disk.Path() + QStringLiteral("/records.sqlite");
        // The record is written while the disk still accepts writes; StopWrites(full) then turns
        // it read-only or fills it, depending on the row.
        QCOMPARE(RecordStore(file).Store(Made(QStringLiteral("RO-1"), 0)).outcome,
                 StoreResult::Outcome::Stored);
        QVERIFY(disk.StopWrites(full));
        Rig rig(QString(), file);
        QTRY_COMPARE(rig.Tags(), QStringList{"RO-1"});
        // The status line must give the count, the read-only mode, the disk's reason for the
        // current row and the disk's path.
        QVERIFY2(rig.Status().contains(QStringLiteral("共 1 条记录")) &&
                     rig.Status().contains(QStringLiteral("只读方式")) &&
                     rig.Status().contains(SmallDisk::Says(full)) &&
                     rig.Status().contains(disk.Path()),
                 qPrintable(rig.Status()));
        rig.Choose(QStringLiteral("RO-1"));
        // The bool argument promotes to int, giving ro-0.pdf or ro-1.pdf. The file is written in
        // dir_, away from the stopped disk.
        rig.chosenPath = dir_.filePath(QStringLiteral("ro-%1.pdf").arg(full));
        rig.Click("exportPdf");
        QTRY_VERIFY(IsPdf(rig.chosenPath));
        QVERIFY(rig.messages.isEmpty());
    }

    void aStoreThatCannotBeReachedIsSaid() {
        // Nobody answers on kUnreachable and the file is new, so the table stays empty, CSV export
        // is disabled and the status names the server.
        Rig rig(kUnreachable, dir_.filePath(QStringLiteral("unreached/records.sqlite")));
        QTRY_VERIFY2(rig.Status().contains(QStringLiteral("无法读取记录")),
                     qPrintable(rig.Status()));
        QVERIFY2(rig.Status().contains(QStringLiteral("记录服务器")), qPrintable(rig.Status()));
        QCOMPARE(rig.Table()->rowCount(), 0);
        QVERIFY(!rig.Get<QPushButton>("exportCsv")->isEnabled());

        // The bench's own records, the one still to be sent marked, and why
        // the server's are not there.
        Rig bench(kUnreachable, file_);
        // The same address on file_ still lists all four local records, with the waiting one
        // marked.
        QTRY_COMPARE(bench.Table()->rowCount(), 4);
        QCOMPARE(bench.Column(0), identities_);
        QCOMPARE(bench.Column(8), (QStringList{"待发送", "", "", ""}));
        QVERIFY2(bench.Status().contains(QStringLiteral("无法连接记录服务器")) &&
                     bench.Status().contains(QStringLiteral("以下只是本机记录文件")),
                 qPrintable(bench.Status()));
    }
};

// QTEST_MAIN creates a full QApplication, which the shown windows need.
QTEST_MAIN(TestRecordsWindow)
#include "tst_RecordsWindow.moc"
