// "配置与记录" as a technician uses it: the real window on the real serial
// layer against the virtual module, its buttons clicked, profiles chosen in
// the file dialog's place, the simulator's line log as the witness of what
// was written.
#include "CommissioningSession.h"
#include "CommissioningWindow.h"
#include "MessageRecorder.h"
#include "QtSerialLibrary.h"
#include "RecordStore.h"
#include "RecordsWindow.h"
#include "SimProcess.h"
#include "ThermoChecksPanel.h"
#include "TickCounter.h"
#include "WindowDriver.h"
#include "cComm.h"
#include "frmMain.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// The rows of the table of fields, in its order.
enum Row { kCh1, kCh2, kModuleTemp, kType1, kType2, kOffset1, kOffset2, kStation, kBaud };

} // namespace

class TestCommissioningWindow : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<QtSerialLibrary> library; // outlives the window
    std::unique_ptr<frmMain> main;
    CommissioningWindow* window = nullptr;
    MessageRecorder messages;
    QString chosen; // what the file dialog answers
    int profiles = 0;

    template <class W> W* Get(const char* name) { return WindowDriver::Find<W>(*window, name); }
    QTableWidget* Table() { return Get<QTableWidget>("tblValues"); }
    QString Cell(int row, int column) {
        const QTableWidgetItem* item = Table()->item(row, column);
        return item ? item->text() : QString();
    }
    QStringList Column(int column) {
        QStringList cells;
        for (int row = 0; row < Table()->rowCount(); ++row)
            cells << Cell(row, column);
        return cells;
    }
    QString Result() { return Get<QLabel>("lblResult")->text(); }
    void Click(const char* name) { QTest::mouseClick(Get<QPushButton>(name), Qt::LeftButton); }

    // Clicks a button that starts a job and waits for it to end.
    bool RunJob(const char* button) {
        QSignalSpy ended(window->findChild<CommissioningSession*>(),
                         &CommissioningSession::JobEnded);
        Click(button);
        return ended.count() == 1 || ended.wait(20000);
    }

    // "载入配置…" with a profile of `text` chosen in the dialog.
    void LoadProfile(const QString& text) {
        chosen = dir.filePath(QStringLiteral("profile%1.ini").arg(++profiles));
        QFile file(chosen);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        file.close();
        Click("cmdLoadProfile");
    }

    // The frames the module heard that write (06, 10), from its line log,
    // without their CRC.
    QStringList WritesHeard() const {
        static const QRegularExpression heardWrite(QStringLiteral(" 收到 (.*)\\|.*写"));
        QStringList writes;
        for (const QString& line : sim->OutputLines())
            if (const auto match = heardWrite.match(line); match.hasMatch())
                writes << match.captured(1).trimmed().chopped(6);
        return writes;
    }

private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("QX57_SIM"))
            QSKIP("the virtual module is not built");
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toLocal8Bit());
        sim = std::make_unique<SimProcess>(QStringList{"--no-drift"});
        QVERIFY2(sim->Start(), qPrintable(sim->ErrorString()));
        qputenv("QX57_PORTS", sim->LinkPath().toLocal8Bit()); // COM1
        library = std::make_unique<QtSerialLibrary>(PortSource::FromEnvironment());
        main = std::make_unique<frmMain>(*library, DefaultTickCounter());
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        WindowDriver::ChooseInPopup(WindowDriver::Find<QComboBox>(*main, "Combt"), "9600");
        QTest::mouseClick(WindowDriver::Find<QPushButton>(*main, "cmdOpenPort"), Qt::LeftButton);
        QVERIFY(main->oComm()->PortOpen());
    }
    void cleanupTestCase() {
        main.reset();
        sim.reset();
    }
    void cleanup() { messages.clear(); }

    // Not modal, and one window: a second click brings the same one up.
    void opensBesideTheMainWindow() {
        auto* open = WindowDriver::Find<QPushButton>(*main, "cmdRecord");
        QCOMPARE(open->text(), QStringLiteral("配置与记录"));
        QTest::mouseClick(open, Qt::LeftButton);
        window = main->Commissioning();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(!window->isModal());
        QTest::mouseClick(open, Qt::LeftButton);
        QCOMPARE(main->Commissioning(), window);
        window->SetFileChoosers([this](QWidget*, const QString&, const QString&, const QString&,
                                       QFileDialog::Options) { return chosen; },
                                [this](QWidget*, const QString&, const QString&, const QString&,
                                       QFileDialog::Options) { return chosen; });
        QCOMPARE(Column(0),
                 (QStringList{"通道1温度", "通道2温度", "模块温度", "通道1类型", "通道2类型",
                              "通道1偏移", "通道2偏移", "站地址", "波特率"}));
    }

    void readsEveryValueAndTheProbeRegistersRaw() {
        QVERIFY(RunJob("cmdReadAll"));
        QCOMPARE(Column(1), (QStringList{"25.3", "26.8", "31.5", "K", "K", "0", "0", "1", "9600"}));
        QCOMPARE(Get<QLabel>("lblRegisters")->text(),
                 QStringLiteral("寄存器 0000-0004: 0057 0001 0102 0005 0000"));
        QVERIFY2(messages.isEmpty(), qPrintable(messages.Texts().join(u'\n')));
    }

    void profileAgainstTheModule_data() {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QStringList>("profileColumn");
        QTest::addColumn<QStringList>("states");
        const QString none;
        QTest::newRow("all held") << "[module]\ntype1 = K\noffset2 = 0\nstation = 1\nbaud = 9600\n"
                                  << QStringList{none, none, none, "K",   none,
                                                 none, "0",  "1",  "9600"}
                                  << QStringList{none, none,   none,   "相同", none,
                                                 none, "相同", "相同", "相同"};
        QTest::newRow("some differ")
            << "[module]\ntype1 = J\ntype2 = K\noffset1 = 1.5\nstation = 7\n"
            << QStringList{none, none, none, "J", "K", "1.5", none, "7", none}
            << QStringList{none, none, none, "不同", "相同", "不同", none, "不同", none};
        // The module's list code against the profile's letter, its tenths against the text.
        QTest::newRow("same value written otherwise")
            << "; comment\n[module]\noffset1 = 0.0\ntype2 = \"K\"\n"
            << QStringList{none, none, none, none, "K", "0", none, none, none}
            << QStringList{none, none, none, none, "相同", "相同", none, none, none};
    }
    void profileAgainstTheModule() {
        QFETCH(QString, profile);
        QFETCH(QStringList, profileColumn);
        QFETCH(QStringList, states);
        LoadProfile(profile);
        QVERIFY2(messages.isEmpty(), qPrintable(messages.Texts().join(u'\n')));
        QCOMPARE(Column(2), profileColumn);
        QCOMPARE(Column(3), states);
    }

    // One wrong line refuses the file: the profile before it stays, and
    // nothing of the refused one is ever written.
    void refusedProfileIsNamedAndNothingWritten_data() {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("named");
        QTest::newRow("invalid value") << "[module]\noffset1 = 0.5\noffset2 = 1,5\n"
                                       << "第 3 行: offset2 = 1,5";
        QTest::newRow("unknown key") << "[module]\noffset1 = 0.5\ngain = 2\n"
                                     << "第 3 行: 未知键 gain";
        QTest::newRow("no [module]") << "offset1 = 0.5\n"
                                     << "第 1 行: 键 offset1 不在 [module] 节中";
    }
    void refusedProfileIsNamedAndNothingWritten() {
        QFETCH(QString, profile);
        QFETCH(QString, named);
        LoadProfile("[module]\ntype1 = K\n");
        const QStringList before = Column(2);
        LoadProfile(profile);
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().text.contains(named), qPrintable(messages.first().text));
        QCOMPARE(Column(2), before);
        QVERIFY(RunJob("cmdWriteDiffering"));
        QCOMPARE(Result(), QStringLiteral("写入 0 项, 未改动 1 项"));
        QCOMPARE(WritesHeard(), QStringList());
    }

    void writesOnlyTheDifferingRowsAndReadsThemBack() {
        LoadProfile("[module]\ntype1 = K\noffset1 = 1.5\nstation = 1\noffset2 = -0.8\n");
        QCOMPARE(Column(3), (QStringList{"", "", "", "相同", "", "不同", "不同", "相同", ""}));
        QVERIFY(RunJob("cmdWriteDiffering"));
        QCOMPARE(Result(), QStringLiteral("写入 2 项, 未改动 2 项"));
        QCOMPARE(WritesHeard(), (QStringList{"00 06 01 F4 00 0F", "00 06 01 F5 FF F8"}));
        QCOMPARE(Column(3), (QStringList{"", "", "", "相同", "", "一致", "一致", "相同", ""}));
        QCOMPARE(Cell(kOffset1, 1), QStringLiteral("1.5"));
        QCOMPARE(Cell(kCh1, 1), QStringLiteral("26.8")); // reading = sensor + offset
        QVERIFY2(messages.isEmpty(), qPrintable(messages.Texts().join(u'\n')));
    }

    // What the module confirmed, as a profile that reads back whole.
    void savesTheModulesSettingsAsAProfile() {
        chosen = dir.filePath(QStringLiteral("saved")); // the suffix is added
        Click("cmdSaveProfile");
        QVERIFY2(messages.isEmpty(), qPrintable(messages.Texts().join(u'\n')));
        QFile saved(chosen + QStringLiteral(".ini"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(saved.readAll()),
                 QStringLiteral("[module]\ntype1 = K\ntype2 = K\noffset1 = 1.5\noffset2 = -0.8\n"
                                "station = 1\nbaud = 9600\n"));
    }

    // A write from the main window's own buttons: the module's echo is no
    // reading, so the row stays blank, and out of a saved profile, until
    // the field is read again.
    void aWriteFromTheMainWindowIsNotTakenForTheModulesValue() {
        WindowDriver::TypeOver(WindowDriver::Find<QLineEdit>(*main, "fhGPRSaddr"),
                               QStringLiteral("1"));
        QTest::mouseClick(WindowDriver::Find<QPushButton>(*main, "Command21"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(WritesHeard().contains("00 06 00 01 00 01"), 5000);
        QCOMPARE(Cell(kStation, 1), QString());
        chosen = dir.filePath(QStringLiteral("without-station.ini"));
        Click("cmdSaveProfile");
        QFile saved(chosen);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(!QString::fromUtf8(saved.readAll()).contains(QStringLiteral("station")));
        QVERIFY(RunJob("cmdReadAll"));
        QCOMPARE(Cell(kStation, 1), QStringLiteral("1"));
    }

    // As found is the first "读取全部", before any write; as left what read back.
    void recordKeepsAsFoundAndAsLeft() {
        WindowDriver::TypeOver(Get<QLineEdit>("txtTag"), QStringLiteral("TT-101"));
        WindowDriver::TypeOver(Get<QLineEdit>("txtNote"), QStringLiteral("HX-2 outlet"));
        // The panel "热电偶检查" stands in this window, and what it finds goes
        // into the record.
        auto* checks = window->findChild<ThermoChecksPanel*>();
        QVERIFY(checks);
        emit checks->CheckDone({QStringLiteral("短接检查"), true, QStringLiteral("差值 0.4 ℃")});
        Click("cmdSaveRecord");
        QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 10000);
        const QRegularExpression stored(
            QStringLiteral("^记录已保存 \\(标识 ([0-9a-f]{8}-[0-9a-f]{4})\\), 结论: 合格$"));
        const auto match = stored.match(messages.first().text);
        QVERIFY2(match.hasMatch(), qPrintable(messages.first().text));

        RecordStore store(dir.filePath(QStringLiteral("data/qx57/records.sqlite")));
        const LoadResult loaded = store.Find(match.captured(1));
        QVERIFY2(loaded.record, qPrintable(loaded.message));
        const CommissioningRecord& record = *loaded.record;
        const auto value = [](const std::vector<RecordValue>& values, const QString& key) {
            for (const RecordValue& v : values)
                if (v.key == key)
                    return v.value;
            return -9999;
        };
        QCOMPARE(record.tag, QStringLiteral("TT-101"));
        QCOMPARE(record.note, QStringLiteral("HX-2 outlet"));
        QCOMPARE(record.port, QStringLiteral("COM1"));
        QCOMPARE(record.baud, 9600);
        QCOMPARE(record.station, 1);
        QCOMPARE(record.asFound.size(), std::size_t{9});
        QCOMPARE(value(record.asFound, "ch1_offset"), 0);
        QCOMPARE(value(record.asFound, "ch1"), 253);
        QCOMPARE(value(record.asLeft, "ch1_offset"), 15);
        QCOMPARE(value(record.asLeft, "ch2_offset"), -8);
        QCOMPARE(value(record.asLeft, "ch1"), 268);
        QCOMPARE(record.written,
                 (std::vector<RecordValue>{{"ch1_offset", 15, false}, {"ch2_offset", -8, false}}));
        QCOMPARE(record.probeRegisters, (ProbeRegisters{0x0057, 0x0001, 0x0102, 0x0005, 0x0000}));
        // Three readings, too young for the trend to tell.
        QCOMPARE(record.readings.size(), std::size_t{3});
        QCOMPARE(record.readings[0].reading, (RecordValue{"ch1", 268, false}));
        QCOMPARE(record.readings[0].trend, TrendState::None);
        QCOMPARE(record.ranges,
                 (std::vector<RangeWarning>{{1, RangeState::Ok}, {2, RangeState::Ok}}));
        QCOMPARE(record.checks.size(), std::size_t{1});
        QVERIFY(record.Passed());

        // "记录…": the records kept, in one window of its own.
        Click("cmdRecords");
        RecordsWindow* records = window->Records();
        QVERIFY(records);
        QVERIFY(QTest::qWaitForWindowExposed(records));
        Click("cmdRecords");
        QCOMPARE(window->Records(), records);
    }

    // A write the module leaves unanswered stops the job there: what
    // follows is never written; the write is read back, and so is the rest.
    void stopsAtAnUnansweredWrite() {
        const int before = static_cast<int>(WritesHeard().size());
        LoadProfile("[module]\noffset1 = 0\ntype2 = J\n");
        QCOMPARE(Column(3), (QStringList{"", "", "", "", "不同", "不同", "", "", ""}));
        QVERIFY2(sim->SetFaults("miss-write"), qPrintable(sim->ErrorString()));
        QVERIFY(RunJob("cmdWriteDiffering"));
        QVERIFY2(sim->SetFaults(""), qPrintable(sim->ErrorString()));
        QCOMPARE(WritesHeard().mid(before), QStringList{"00 06 02 59 00 01"});
        QCOMPARE(messages.size(), 1);
        QCOMPARE(Result(),
                 QStringLiteral("写入 0 项, 未改动 0 项; 不一致: 通道2类型; 已写入: 无; "
                                "未确认: 通道2类型 (读回 通道2类型=K); 未写入: 通道1偏移"));
        QCOMPARE(Column(3), (QStringList{"", "", "", "", "不一致", "不同", "", "", ""}));
    }

    // Last: the rate goes last, the port follows the module to it, and
    // everything is read back there.
    void writesTheRateLastAndFollowsIt() {
        LoadProfile("[module]\nbaud = 19200\noffset1 = 0\n");
        QVERIFY(RunJob("cmdWriteDiffering"));
        QCOMPARE(Result(), QStringLiteral("写入 2 项, 未改动 0 项"));
        QCOMPARE(WritesHeard().mid(WritesHeard().size() - 2),
                 (QStringList{"00 06 01 F4 00 00", "00 06 00 03 00 06"}));
        QCOMPARE(main->oComm()->LineRate(), 19200);
        QCOMPARE(Column(3), (QStringList{"", "", "", "", "", "一致", "", "", "一致"}));
        QCOMPARE(Cell(kBaud, 1), QStringLiteral("19200"));
        QVERIFY2(messages.isEmpty(), qPrintable(messages.Texts().join(u'\n')));
    }

    // Closing the tool during a write job lets the write on the line finish,
    // writes nothing after it, keeps the record marked stopped, then closes.
    void closingTheToolDuringAJobStopsBetweenWrites() {
        QVERIFY(RunJob("cmdReadAll"));
        const QStringList module = Column(1);
        // Three writes, each unlike what the module holds.
        LoadProfile(QStringLiteral("[module]\ntype1 = %1\noffset2 = %2\nstation = %3\n")
                        .arg(module[3] == "J" ? "K" : "J", module[6] == "1.5" ? "-1.5" : "1.5",
                             module[7] == "9" ? "8" : "9"));
        QVERIFY2(sim->SetFaults("delay=400"), qPrintable(sim->ErrorString()));
        const qsizetype before = WritesHeard().size();
        Click("cmdWriteDiffering");
        QTRY_COMPARE_WITH_TIMEOUT(WritesHeard().size(), before + 1, 20000);
        main->close();
        QVERIFY(main->isVisible()); // not while the write is on the line
        QTRY_VERIFY_WITH_TIMEOUT(!main->isVisible(), 20000);
        QCOMPARE(WritesHeard().size(), before + 1);
        QVERIFY2(sim->SetFaults(""), qPrintable(sim->ErrorString()));
        // The record went to the store before the tool closed.
        main.reset();
        const ListResult list = RecordStore().List();
        QVERIFY(!list.records.empty());
        const LoadResult newest = RecordStore().Load(list.records.front().uid);
        QVERIFY(newest.record);
        QVERIFY(newest.record->stopped);
        QVERIFY(!newest.record->Passed());

        // The tool again, for what follows.
        main = std::make_unique<frmMain>(*library, DefaultTickCounter());
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        WindowDriver::ChooseInPopup(WindowDriver::Find<QComboBox>(*main, "Combt"),
                                    module[8] == "9600" ? "9600" : module[8]);
        QTest::mouseClick(WindowDriver::Find<QPushButton>(*main, "cmdOpenPort"), Qt::LeftButton);
        QVERIFY(main->oComm()->PortOpen());
        QTest::mouseClick(WindowDriver::Find<QPushButton>(*main, "cmdRecord"), Qt::LeftButton);
        window = main->Commissioning();
        QVERIFY(window);
        messages.clear();
    }

    // The session may end the tool while a file dialog of this window runs
    // its own event loop: the window outlives that, and the link it used.
    void toolEndsWhileAFileDialogIsOpen() {
        QPointer<CommissioningWindow> alive(window);
        chosen = dir.filePath(QStringLiteral("profile-late.ini"));
        QFile file(chosen);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[module]\noffset1 = 0.5\n");
        file.close();
        window->SetFileChoosers(
            [this](QWidget*, const QString&, const QString&, const QString&, QFileDialog::Options) {
                main->close();
                return chosen;
            },
            {});
        Click("cmdLoadProfile");
        QVERIFY(alive);
        QVERIFY(!window->isVisible());
        QCOMPARE(Cell(kOffset1, 2), QStringLiteral("0.5"));
        Click("cmdReadAll"); // nothing left to send through
        QVERIFY2(messages.isEmpty(), qPrintable(messages.Texts().join(u'\n')));
        main.reset();
        QVERIFY(!alive);
    }
};

QTEST_MAIN(TestCommissioningWindow)
#include "tst_CommissioningWindow.moc"
