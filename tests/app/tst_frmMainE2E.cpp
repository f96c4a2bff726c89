// End to end: the real window on the real serial layer against the virtual
// module, every device button used as a technician would, values read back.
#include "MessageRecorder.h"
#include "PortMessages.h"
#include "QtSerialLibrary.h"
#include "SimProcess.h"
#include "TickCounter.h"
#include "WindowDriver.h"
#include "cComm.h"
#include "frmMain.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QtTest>
#include <memory>

// Drives the main window end to end against a simulated module process. initTestCase starts the
// simulator, points the serial library at its link through QX57_PORTS, builds the window and opens
// the port at 9600. The slots then run in declaration order on that one window, port and
// simulator, so values written in one slot carry into later ones, and the baud-code slot must stay
// last because it leaves the module at 19200. Each step clicks a device button through Exchange,
// which waits for the reply to show in the monitor before the fields are compared.
class TestFrmMainSim : public QObject {
    Q_OBJECT

    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<QtSerialLibrary> library; // outlives the window
    // Declared after library, so it is destroyed before the library it was built on.
    std::unique_ptr<frmMain> window;
    MessageRecorder messages;

    template <class W> W* Get(const char* name) { return WindowDriver::Find<W>(*window, name); }
    QString Text(const char* name) { return Get<QLineEdit>(name)->text(); }
    QString Shown(const char* list) { return Get<QComboBox>(list)->currentText(); }

    // QStringList::count matches whole lines, so only lines that equal the receive prefix exactly
    // are counted as replies.
    int Replies() {
        return Get<QPlainTextEdit>("txtMonitor")
            ->toPlainText()
            .split(u'\n')
            .count(QStringLiteral("接收: "));
    }

    // Clicks a device button and waits for the module's reply to be handled.
    bool Exchange(const char* button) {
        // Taken before the click. If the click brings two replies, the count passes before + 1 and
        // the wait fails after five seconds.
        const int before = Replies();
        QTest::mouseClick(Get<QPushButton>(button), Qt::LeftButton);
        return QTest::qWaitFor([&] { return Replies() == before + 1; }, 5000);
    }

    void Type(const char* name, const QString& text) {
        WindowDriver::TypeOver(Get<QLineEdit>(name), text);
    }
    void Choose(const char* name, const QString& entry) {
        WindowDriver::ChooseInPopup(Get<QComboBox>(name), entry);
    }

    // A failed QVERIFY here returns only from this helper, and the calling slot goes on.
    void Open(const QString& rate) {
        Choose("Combt", rate);
        QTest::mouseClick(Get<QPushButton>("cmdOpenPort"), Qt::LeftButton);
        QVERIFY(window->oComm()->PortOpen());
    }

private slots:
    void initTestCase() {
        // Skipping in initTestCase skips every slot of the fixture.
        if (qEnvironmentVariableIsEmpty("QX57_SIM"))
            QSKIP("the virtual module is not built");
        sim = std::make_unique<SimProcess>(QStringList{"--no-drift"});
        QVERIFY2(sim->Start(), qPrintable(sim->ErrorString()));
        // This must be set before the library is built from the environment on the next line.
        qputenv("QX57_PORTS", sim->LinkPath().toLocal8Bit()); // COM1
        library = std::make_unique<QtSerialLibrary>(PortSource::FromEnvironment());
        window = std::make_unique<frmMain>(*library, DefaultTickCounter());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(Shown("ComboPort"), QStringLiteral("COM1"));
        Open("9600");
    }
    void cleanupTestCase() {
        // The window goes first, while the library it uses and the simulator still exist.
        window.reset();
        sim.reset();
    }

    void readsEveryValue() {
        QVERIFY(Exchange("Command12"));
        QCOMPARE(Text("CH1"), QStringLiteral("25.3"));
        QCOMPARE(Text("CH2"), QStringLiteral("26.8"));
        QVERIFY(Exchange("Command25"));
        QCOMPARE(Text("NtcTemp"), QStringLiteral("31.5"));
        QVERIFY(Exchange("Command22"));
        QCOMPARE(Text("just1"), QStringLiteral("0"));
        QCOMPARE(Text("just2"), QStringLiteral("0"));
        QVERIFY(Exchange("Command20"));
        QCOMPARE(Text("fhGPRSaddr"), QStringLiteral("1"));
        QVERIFY(Exchange("Command7"));
        QCOMPARE(Shown("bt"), QStringLiteral("9600"));
        QVERIFY(Exchange("Command11"));
        QCOMPARE(Shown("Array_type_CH1"), QStringLiteral("K"));
        QCOMPARE(Shown("Array_type_CH2"), QStringLiteral("K"));
        QVERIFY(messages.isEmpty());
    }

    void writesOffsetsAndReadsThemBack() {
        Type("just1", "1.5");
        QVERIFY(Exchange("Command3"));
        Type("just2", "-0.8");
        QVERIFY(Exchange("Command13"));
        QVERIFY(Exchange("Command2"));
        QCOMPARE(Text("just1"), QStringLiteral("1.5"));
        QVERIFY(Exchange("Command14"));
        QCOMPARE(Text("just2"), QStringLiteral("-0.8"));
        QVERIFY(Exchange("Command8")); // reading = sensor + offset
        // 26.8 is the earlier 25.3 plus the 1.5 offset written above.
        QCOMPARE(Text("CH1"), QStringLiteral("26.8"));

        Type("just1", "0.5");
        Type("just2", "-12.8");
        QVERIFY(Exchange("Command19"));
        // This is clicked without Exchange because it only clears the fields. The read that
        // follows must bring back 0.5 and -12.8 from the module, which shows that Command19 wrote
        // both offsets.
        QTest::mouseClick(Get<QPushButton>("Command24"), Qt::LeftButton); // fields to "0"
        QVERIFY(Exchange("Command22"));
        QCOMPARE(Text("just1"), QStringLiteral("0.5"));
        QCOMPARE(Text("just2"), QStringLiteral("-12.8"));
    }

    void writesTypesAndReadsThemBack() {
        Choose("Array_type_CH1", "J");
        QVERIFY(Exchange("Command26"));
        Choose("Array_type_CH2", "N");
        QVERIFY(Exchange("Command41"));
        QVERIFY(Exchange("Command27"));
        QCOMPARE(Shown("Array_type_CH1"), QStringLiteral("J"));
        QVERIFY(Exchange("Command40"));
        QCOMPARE(Shown("Array_type_CH2"), QStringLiteral("N"));

        Choose("Array_type_CH1", "R");
        Choose("Array_type_CH2", "S");
        QVERIFY(Exchange("Command15"));
        // Setting K on screen before the read shows that the R that comes back was taken from the
        // module.
        Choose("Array_type_CH1", "K");
        QVERIFY(Exchange("Command11"));
        QCOMPARE(Shown("Array_type_CH1"), QStringLiteral("R"));
        QCOMPARE(Shown("Array_type_CH2"), QStringLiteral("S"));
    }

    void writesStationAddressAndReadsItBack() {
        Type("fhGPRSaddr", "7");
        QVERIFY(Exchange("Command21"));
        QVERIFY(Exchange("Command20"));
        QCOMPARE(Text("fhGPRSaddr"), QStringLiteral("7"));
    }

    // The monitor's last entry (its last line is the empty one after CR LF).
    QString MonitorLineBeforeLast() {
        const QStringList lines = Get<QPlainTextEdit>("txtMonitor")->toPlainText().split(u'\n');
        // With fewer than two lines this returns an empty string, so the timed compare keeps
        // polling.
        return lines.size() < 2 ? QString() : lines.at(lines.size() - 2);
    }

    // A module that confirms a new rate but goes on at the old one is told
    // as qx57ctl tells it, and the port stays where the module answers.
    void rateThatDidNotTakeLeavesThePortAtTheOldRate() {
        // The fault is cleared again below, so the final slot runs against a module that does
        // change rate.
        QVERIFY2(sim->SetFaults("keep-rate"), qPrintable(sim->ErrorString()));
        Choose("bt", "19200");
        QVERIFY(Exchange("Command6"));
        // The module is looked for at both rates once its confirmation is in.
        QTRY_COMPARE_WITH_TIMEOUT(MonitorLineBeforeLast(), RateNotTakenMessage(19200, 9600), 10000);
        QVERIFY(window->oComm()->PortOpen());
        QCOMPARE(Shown("Combt"), QStringLiteral("9600"));
        QVERIFY2(sim->SetFaults(""), qPrintable(sim->ErrorString()));
        // A reply at 9600 shows the module and port still agree on the old rate.
        QVERIFY(Exchange("Command25"));
    }

    // Last: the module moves to the new rate once it has answered, and the
    // tool follows it by itself, as if "打开" had been pressed at that rate.
    void writesBaudCodeAndFollowsTheModuleToTheNewRate() {
        // This relies on the previous slot having left both sides at 9600.
        Choose("bt", "19200");
        QVERIFY(Exchange("Command6"));
        QTRY_COMPARE_WITH_TIMEOUT(MonitorLineBeforeLast(),
                                  QStringLiteral("已按新波特率 19200 重新打开串口"), 10000);
        QVERIFY(window->oComm()->PortOpen());
        QCOMPARE(Shown("Combt"), QStringLiteral("19200"));
        QVERIFY(!Get<QPushButton>("cmdOpenPort")->isEnabled());
        // The stored baud entry must equal the index now shown in Combt, and the port entry must
        // be 0, the first and only listed port.
        const QSettings store(QSettings::IniFormat, QSettings::UserScope, "qx57", "qx57");
        QCOMPARE(store.value("Config/Baudrate").toInt(), Get<QComboBox>("Combt")->currentIndex());
        QCOMPARE(store.value("Config/ComPort").toInt(), 0);
        // Choosing 300 before the read shows that the 19200 compared below was read from the
        // module, not left over in the combo.
        Choose("bt", "300");
        QVERIFY(Exchange("Command7"));
        QCOMPARE(Shown("bt"), QStringLiteral("19200"));
        QVERIFY(messages.isEmpty());
    }
};

QTEST_MAIN(TestFrmMainSim)
#include "tst_frmMainE2E.moc"
