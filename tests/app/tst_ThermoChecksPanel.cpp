// "热电偶检查" as a technician uses it: a channel chosen, a check's button
// clicked, the dialog read. The window's live readings are real, fed by a
// module the test describes; the reading tick runs on a clock the test
// moves, so a minute of readings takes no time.
#include "LiveReadings.h"
#include "MessageRecorder.h"
#include "ThermoChecksPanel.h"
#include "VirtualClock.h"
#include "WindowDriver.h"

#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>
#include <functional>

Q_DECLARE_METATYPE(CheckResult)

namespace {

// A channel's reading (tenths, or the open-sensor value) at a moment (ms).
using Channel = std::function<int(std::uint32_t ms)>;

// The module behind the window: each ask for the temperatures is answered
// at once, as the window's queue would decode the two replies.
struct Bench {
    VirtualClock clock;
    int asks = 0;
    bool answers = true; // false: a closed port, a silent module
    Channel ch1 = [](std::uint32_t) { return 253; };
    Channel ch2 = [](std::uint32_t) { return 268; };
    int module = 315;
    LiveReadings readings{[this] {
        ++asks;
        if (!answers)
            return;
        readings.Take(
            {{Field::Ch1Temperature, ch1(clock.now)}, {Field::Ch2Temperature, ch2(clock.now)}});
        readings.Take({{Field::ModuleTemperature, module}});
    }};
    QWidget window;
    ThermoChecksPanel* panel = nullptr;
    std::unique_ptr<QSignalSpy> done;

    explicit Bench(std::optional<std::pair<int, int>> types = std::pair{0, 0}) {
        qRegisterMetaType<CheckResult>();
        if (types)
            readings.Take({{Field::Ch1Type, types->first}, {Field::Ch2Type, types->second}});
        panel = new ThermoChecksPanel(readings, &window, clock, UiTimer::Mode::Manual);
        clock.Play(panel->timerCheck);
        done = std::make_unique<QSignalSpy>(panel, &ThermoChecksPanel::CheckDone);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    template <class W> W* Get(const QObject& in, const char* name) {
        return WindowDriver::Find<W>(in, name);
    }
    QDialog* Open(const char* button, const QString& channel = QStringLiteral("通道1")) {
        WindowDriver::ChooseInPopup(Get<QComboBox>(*panel, "cboChannel"), channel);
        QTest::mouseClick(Get<QPushButton>(*panel, button), Qt::LeftButton);
        return panel->findChild<QDialog*>();
    }
    QString Text(const QDialog& dialog, const char* label) {
        return Get<QLabel>(dialog, label)->text();
    }
    CheckResult Result(int i = 0) { return done->at(i).at(0).value<CheckResult>(); }
};

QStringList Column(const QTableWidget& table, int column) {
    QStringList cells;
    for (int row = 0; row < table.rowCount(); ++row)
        cells << table.item(row, column)->text();
    return cells;
}

} // namespace

class TestThermoChecksPanel : public QObject {
    Q_OBJECT

    MessageRecorder messages;

private slots:
    void init() { messages.clear(); }

    // A type J thermocouple at 300 ℃ on a channel set to K reads 390 ℃.
    void typeCheckTellsWhatEachTypeWouldRead() {
        Bench bench;
        bench.ch1 = [](std::uint32_t) { return 3900; };
        QDialog* dialog = bench.Open("cmdTypeCheck");
        QVERIFY(dialog);
        QCOMPARE(dialog->objectName(), "dlgTypeCheck");
        QVERIFY(dialog->isVisible());
        QCOMPARE(bench.asks, 1); // fresh temperatures, through the window's queue
        QCOMPARE(bench.Text(*dialog, "lblSituation"),
                 "设定K型, 读数 390 ℃, 模块温度 31.5 ℃, 端子电压 14.711 mV");
        auto* table = bench.Get<QTableWidget>(*dialog, "tblTypes");
        QCOMPARE(Column(*table, 0), (QStringList{"K (设定)", "J", "R", "S", "T", "E", "B", "N"}));
        QCOMPARE(Column(*table, 1).mid(0, 2), (QStringList{"390", "300"}));
        QCOMPARE(table->item(6, 1)->text(), "无对应读数");
        QCOMPARE(table->item(1, 2)->text(), "在工作范围内");
        QVERIFY(table->isColumnHidden(3));
        QCOMPARE(bench.Text(*dialog, "lblSuggestion"), "");

        auto* reference = bench.Get<QLineEdit>(*dialog, "txtReference");
        WindowDriver::TypeOver(reference, "300");
        QCOMPARE(Column(*table, 0).first(), "J"); // nearest first
        QCOMPARE(table->item(0, 3)->text(), "0 相符");
        QVERIFY(!table->isColumnHidden(3));
        QCOMPARE(bench.Text(*dialog, "lblSuggestion"), "读数与J型相符 (设定为K型)");
        WindowDriver::TypeOver(reference, "3o0");
        QCOMPARE(bench.Text(*dialog, "lblSuggestion"), "请输入有效的参考温度");
        QCOMPARE(Column(*table, 0).first(), "K (设定)");

        // A new reading redraws the table.
        bench.readings.Take({{Field::Ch1Temperature, 253}});
        QCOMPARE(table->item(0, 1)->text(), "25.3");
    }

    void typeCheckSaysWhatItLacks() {
        Bench bench(std::nullopt);
        QDialog* dialog = bench.Open("cmdTypeCheck", QStringLiteral("通道2"));
        QCOMPARE(bench.Text(*dialog, "lblSituation"), "通道类型未知: 请先读取类型");
        QCOMPARE(bench.Get<QTableWidget>(*dialog, "tblTypes")->rowCount(), 0);
        bench.readings.Take({{Field::Ch2Type, 0}, {Field::Ch2Temperature, -2048}});
        QCOMPARE(bench.Text(*dialog, "lblSituation"), "传感器断线, 无法核对");
    }

    void wiringChecks_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<Channel>("reading");
        QTest::addColumn<bool>("passed");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("endsAfterS"); // the tick that brings the end
        QTest::newRow("short, settled")
            << "cmdShortCheck" << Channel([](std::uint32_t) { return 313; }) << true
            << "通过: 读数与模块温度相差 -0.2℃ (允许 ±3.5℃)" << 3;
        QTest::newRow("short, reads something else")
            << "cmdShortCheck" << Channel([](std::uint32_t) { return 800; }) << false
            << "未通过: 读数与模块温度相差 +48.5℃ (允许 ±3.5℃)" << 3;
        QTest::newRow("short, never settles")
            << "cmdShortCheck"
            << Channel([](std::uint32_t ms) { return 315 + (ms / 1000 % 2 ? 60 : -60); }) << false
            << "未通过: 读数未稳定, 读数与模块温度相差 -6℃ (允许 ±3.5℃)" << 30;
        QTest::newRow("polarity, warmed") << "cmdPolarityCheck" << Channel([](std::uint32_t ms) {
            return 250 + static_cast<int>(ms / 200);
        }) << true << "通过: 读数上升 2℃" << 4;
        QTest::newRow("polarity, legs swapped")
            << "cmdPolarityCheck"
            << Channel([](std::uint32_t ms) { return 250 - static_cast<int>(ms / 100); }) << false
            << "极性接反: 读数下降 2℃" << 2;
        QTest::newRow("polarity, nothing moves")
            << "cmdPolarityCheck" << Channel([](std::uint32_t) { return 250; }) << false
            << "无变化: 检查接线或传感器" << 61;
    }
    void wiringChecks() {
        QFETCH(QString, button);
        QFETCH(Channel, reading);
        QFETCH(bool, passed);
        QFETCH(QString, result);
        QFETCH(int, endsAfterS);
        Bench bench;
        bench.ch2 = reading;
        QDialog* dialog = bench.Open(qPrintable(button), QStringLiteral("通道2"));
        QVERIFY(dialog);
        const bool shortCheck = button == "cmdShortCheck";
        QVERIFY(bench.Text(*dialog, "lblInstruction")
                    .startsWith(shortCheck ? "拆下热电偶" : "加热热电偶的测量端"));
        QCOMPARE(bench.asks, 1); // the first reading at once, then one a second
        bench.clock.Run(static_cast<std::uint32_t>(endsAfterS - 1) * 1000);
        QCOMPARE(bench.done->count(), 0);
        QCOMPARE(bench.Text(*dialog, "lblResult"), "");
        QVERIFY(bench.Text(*dialog, "lblReading").startsWith("通道2温度: "));
        bench.clock.Run(1000);
        QCOMPARE(bench.done->count(), 1);
        QCOMPARE(bench.Result(),
                 (CheckResult{shortCheck ? "短接检查" : "极性检查", passed, "通道2: " + result}));
        QCOMPARE(bench.Text(*dialog, "lblResult"), result);
        // Ended: no more asking.
        const int asks = bench.asks;
        bench.clock.Run(5000);
        QCOMPARE(bench.asks, asks);
        QCOMPARE(bench.done->count(), 1);
        QTest::mouseClick(bench.Get<QPushButton>(*dialog, "cmdClose"), Qt::LeftButton);
        QTRY_VERIFY(!bench.panel->findChild<QDialog*>());
    }

    // Closed before its end, a check stops asking and gives no result; the
    // next one starts afresh on the same tick.
    void closedEarlyGivesNoResult() {
        Bench bench;
        QDialog* dialog = bench.Open("cmdPolarityCheck");
        bench.clock.Run(2000);
        QCOMPARE(bench.asks, 3);
        dialog->close();
        bench.clock.Run(5000);
        QCOMPARE(bench.asks, 3);
        QCOMPARE(bench.done->count(), 0);
        bench.ch1 = [](std::uint32_t) { return 313; };
        dialog = bench.Open("cmdShortCheck");
        bench.clock.Run(3000);
        QCOMPARE(bench.done->count(), 1);
        QVERIFY(bench.Result().passed);
    }

    // Unanswered, a check asks again every other second, three times in
    // all, then stops asking and says why; readings the window takes
    // otherwise (continuous reading) still count.
    void aSilentModuleIsNotAskedForever() {
        Bench bench;
        bench.answers = false;
        QDialog* dialog = bench.Open("cmdShortCheck");
        bench.clock.Run(1000);
        QCOMPARE(bench.asks, 1);
        bench.clock.Run(1000);
        QCOMPARE(bench.asks, 2);
        bench.clock.Run(10000);
        QCOMPARE(bench.asks, 3);
        QCOMPARE(bench.Text(*dialog, "lblReading"), "无读数: 请检查串口是否打开, 模块是否应答");
        for (int s = 0; s < 4; ++s) {
            bench.clock.Advance(1000);
            bench.readings.Take({{Field::Ch1Temperature, 316}});
            bench.readings.Take({{Field::ModuleTemperature, 315}});
        }
        QCOMPARE(bench.done->count(), 1);
        QVERIFY(bench.Result().passed);
        QCOMPARE(bench.asks, 3);
    }

    void shortCheckNeedsTheChannelsType() {
        Bench bench(std::nullopt);
        QVERIFY(!bench.Open("cmdShortCheck"));
        QCOMPARE(messages.Texts(), QStringList{"通道1的类型未知: 请先读取类型"});
        QCOMPARE(bench.asks, 0);
        // Polarity needs no type.
        QVERIFY(bench.Open("cmdPolarityCheck"));
    }
};

QTEST_MAIN(TestThermoChecksPanel)
#include "tst_ThermoChecksPanel.moc"
