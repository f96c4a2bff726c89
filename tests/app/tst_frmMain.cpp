// The main window as a technician uses it: offscreen, real widgets, QTest
// clicks. Most cases run on the fake serial library with manual timers; one
// runs the real serial layer against pseudo-terminals named in QX57_PORTS.
#include "FakeSerialLibrary.h"
#include "MessageRecorder.h"
#include "PtyPair.h"
#include "QtSerialLibrary.h"
#include "TestBytes.h"
#include "TickCounter.h"
#include "VirtualClock.h"
#include "WindowDriver.h"
#include "cComm.h"
#include "frmMain.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>
#include <memory>

namespace {

// The tool's settings store, as design.md places it.
struct Store : QSettings {
    // Every Store opens the same INI file in the user's config scope, with organisation and
    // application both "qx57". A fresh instance therefore reads back whatever the window wrote
    // through its own QSettings. `init` clears the file through a temporary Store, so no case
    // starts with a port or rate position left over from an earlier one.
    Store() : QSettings(QSettings::IniFormat, QSettings::UserScope, "qx57", "qx57") {}
};

// The window on the fake library with manual timers, played as wall time
// by the virtual clock.
struct Rig {
    // The fake serial layer. Cases preload which port numbers open, the rates it refuses, the
    // ports held busy and the hook `onWrite`. Afterwards they read back `calls` (the named library
    // calls) and `written` (the bytes sent).
    FakeSerialLibrary lib;
    // The virtual clock that drives every manual timer. `Run` and `RunUntil` advance it, so a case
    // covers seconds of reply windows and a whole search without real waiting.
    VirtualClock ticks;
    // The window is declared last, so it is destroyed first when a Rig leaves scope. The library
    // and clock it was built on still exist while it tears down.
    std::unique_ptr<frmMain> window;

    // The default makes port numbers 3 and 12 openable, so "COM3" and "COM12" are listed and
    // `Open()` finds COM3. The set is moved into the fake before the window exists, because the
    // window lists ports while it is constructed.
    explicit Rig(std::set<int> ports = {3, 12}) {
        lib.openable = std::move(ports);
        // Manual mode means none of the window's timers fires on its own. Only the clock's `Run`,
        // or a direct `Fire`, moves them.
        window = std::make_unique<frmMain>(lib, ticks, UiTimer::Mode::Manual);
        // In the order the window subscribes: its reply timer, then the port
        // object's silence timer.
        ticks.Play(window->Timer1);
        ticks.Play(window->timerPCComm);
        // The queue's reply window, which ends a request no answer ended.
        ticks.Play(window->timerReplyWindow);
        // The window is shown and exposed before any check, so geometry, focus and stacking are
        // read from a mapped window.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Load-time calls are dropped, so a case's `calls` log starts after construction.
        // `openStoresPositionsForTheNextStart` relies on this when it finds the log empty.
        lib.ClearCalls();
    }

    // Every accessor looks a child up by object name on each call, so it sees the widget as it
    // stands at that moment.
    template <class W> W* Get(const char* name) { return WindowDriver::Find<W>(*window, name); }
    QLineEdit* Text(const char* name) { return Get<QLineEdit>(name); }
    QComboBox* List(const char* name) { return Get<QComboBox>(name); }
    QPushButton* Button(const char* name) { return Get<QPushButton>(name); }

    // A real left click through QTest reaches the button only if it is enabled. A disabled button
    // ignores it and its slot does not run.
    void Click(const char* name) { QTest::mouseClick(Button(name), Qt::LeftButton); }

    // Replaces the whole text of a line edit, rather than appending to it.
    void Type(const char* name, const QString& text) { WindowDriver::TypeOver(Text(name), text); }
    // Selection goes through the list's popup, the path a person uses. This is what lets the rate
    // list turn a chosen "43000" back into "9600" in `baudListNeverKeeps43000`.
    void Choose(const char* name, const QString& entry) {
        WindowDriver::ChooseInPopup(List(name), entry);
    }

    // Defaults to COM3 at 9600. It asserts that the port list really shows the requested port
    // before clicking "打开", then asserts the port is open. Calls and written bytes are cleared
    // afterwards, so the case sees only what it causes itself.
    void Open(const QString& port = "COM3", const QString& rate = "9600") {
        Choose("ComboPort", port);
        Choose("Combt", rate);
        QCOMPARE(List("ComboPort")->currentText(), port);
        Click("cmdOpenPort");
        QVERIFY(window->oComm()->PortOpen());
        lib.ClearCalls();
        lib.written.clear();
    }

    // Advances virtual time by `ms`. Callers pass non-negative spans; a negative one would wrap to
    // a huge unsigned span.
    void Run(int ms) { ticks.Run(static_cast<std::uint32_t>(ms)); }
    // One tick of the reply timer, and a search trial's steps after its pauses.
    void FireTimer1() {
        // Fired directly, so exactly one tick happens whatever the clock's time. The loop then
        // delivers posted events twice, so a step posted while the first round runs still executes
        // before the helper returns.
        window->Timer1.Fire();
        for (int pause = 0; pause < 2; ++pause)
            QCoreApplication::sendPostedEvents();
    }

    // A search, played until auto-find is on again or `limitMs` have passed.
    bool RunSearch(std::uint32_t limitMs = 200000) {
        // Advances the clock until auto-find is enabled again and returns whether that happened
        // within `limitMs`. The default of 200 s of virtual time leaves room for a full search
        // across ports and rates.
        return ticks.RunUntil([this] { return Button("Command1")->isEnabled(); }, limitMs);
    }

    // Enabled: port list, "打开", "关闭", "自动查找", rate list.
    QList<bool> Panel() {
        // The order matches the literal lists the cases compare against. For example, {true, true,
        // false, true, true} is the closed-port panel: only "关闭" is off.
        return {List("ComboPort")->isEnabled(), Button("cmdOpenPort")->isEnabled(),
                Button("cmdClosePort")->isEnabled(), Button("Command1")->isEnabled(),
                List("Combt")->isEnabled()};
    }

    QStringList MonitorLines() {
        // The monitor text ends with a newline, so the split leaves a trailing empty string. That
        // is why expected line lists end with "".
        return Get<QPlainTextEdit>("txtMonitor")->toPlainText().split(u'\n');
    }
};

// "name=text" types into a text box, "name#n" chooses entry n of a list,
// "name~text" types over the text field of an editable list.
void Apply(Rig& rig, const QStringList& setup) {
    // Each step is applied in turn, so a later step can overwrite an earlier one. "type typed by
    // hand" first chooses an entry and then types over it.
    for (const QString& step : setup) {
        // The name is everything before the first '=', '#' or '~'. For example, "just1=-12.8"
        // gives "just1" and "Array_type_CH1~Z" gives "Array_type_CH1".
        const QByteArray name = step.section(QRegularExpression("[=#~]"), 0, 0).toLatin1();
        // '=' is tested first. So "fhGPRSaddr=-1" types "-1" even though a '~' or '#' could also
        // appear in the text.
        if (step.contains(u'=')) {
            rig.Type(name.constData(), step.section(u'=', 1));
        } else if (step.contains(u'~')) {
            // Editable lists expose their line edit. Focusing it and selecting everything first
            // makes the key clicks replace the shown text instead of inserting into it.
            QLineEdit* edit = rig.List(name.constData())->lineEdit();
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, step.section(u'~', 1));
        } else {
            QComboBox* list = rig.List(name.constData());
            // The number after '#' is an entry position, turned into that entry's text so the
            // choice goes through the popup. "bt#5" picks "9600", the sixth rate. Text that is not
            // a number gives 0, the first entry.
            rig.Choose(name.constData(), list->itemText(step.section(u'#', 1).toInt()));
        }
    }
}

} // namespace

class TestFrmMain : public QObject {
    Q_OBJECT

    MessageRecorder messages;

private slots:
    // QtTest calls `init` before every test function and every data row. Each case therefore
    // starts with no recorded messages and an empty settings file.
    void init() {
        messages.clear();
        Store().clear();
    }

    // Each row places one widget. It gives the widget's parent's object name, its rectangle in
    // twips (15 twips per pixel, as the comparison below divides), its shown text and its font
    // size in points. Rows using `window` expect the 14.25-point size.
    void layoutFollowsTheDrawing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("container");
        QTest::addColumn<QRect>("twips"); // left, top, width, height
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("points");
        auto row = [](const char* name, const char* container, QRect twips, const QString& text,
                      double points) {
            QTest::newRow(name) << QString(name) << QString(container) << twips << text << points;
        };
        const double window = 14.25;
        row("Label5", "frmMain", {225, 120, 10260, 615}, "QX57调试软件", 27.75);
        row("Frame1", "frmMain", {240, 840, 3930, 1095}, "通迅口", 9);
        row("Frame8", "frmMain", {4320, 840, 6180, 1095}, "通讯状态", 9);
        row("Frame3", "frmMain", {270, 2160, 3135, 1755}, "实时温度(℃)", 10.5);
        row("Frame2", "frmMain", {3600, 2160, 3135, 1755}, "偏移值设置", 10.5);
        row("Frame4", "frmMain", {6840, 2115, 3675, 1755}, "传感器类型设置", 10.5);
        row("Frame5", "frmMain", {270, 3960, 3135, 855}, "站地址设置", 10.5);
        row("Frame7", "frmMain", {3600, 3960, 3135, 855}, "波特率", 10.5);
        row("Frame6", "frmMain", {6840, 3960, 3135, 855}, "模块温度", 10.5);
        row("txtMonitor", "frmMain", {270, 4860, 10230, 1605}, "", 9);
        row("Command23", "frmMain", {9405, 4815, 825, 330}, "CLR", window);
        row("ComboPort", "Frame1", {120, 240, 975, 300}, "COM3", 9);
        row("Combt", "Frame1", {1200, 240, 1215, 330}, "300", 10.5);
        row("cmdClosePort", "Frame1", {480, 600, 555, 345}, "关闭", 9);
        row("cmdOpenPort", "Frame1", {1440, 585, 585, 345}, "打开", 9);
        row("Command1", "Frame1", {2475, 225, 1335, 735}, "自动查找", window);
        row("CH1", "Frame3", {105, 315, 1695, 375}, "", window);
        row("Command8", "Frame3", {2025, 315, 855, 375}, "读取", window);
        row("CH2", "Frame3", {90, 765, 1695, 375}, "", window);
        row("Command9", "Frame3", {2010, 765, 855, 375}, "读取", window);
        row("Command12", "Frame3", {675, 1260, 1665, 375}, "读取所有", 10.5);
        row("Command24", "Frame2", {2340, 0, 780, 330}, "Reset", 9);
        row("Command3", "Frame2", {120, 360, 855, 375}, "设置", window);
        row("just1", "Frame2", {1080, 360, 855, 375}, "0", window);
        row("Command2", "Frame2", {2160, 360, 855, 375}, "读取", window);
        row("Command13", "Frame2", {135, 810, 855, 375}, "设置", window);
        row("just2", "Frame2", {1095, 810, 855, 375}, "0", window);
        row("Command14", "Frame2", {2175, 810, 855, 375}, "读取", window);
        row("Command19", "Frame2", {135, 1260, 1350, 375}, "设置所有", 10.5);
        row("Command22", "Frame2", {1620, 1260, 1395, 375}, "读取所有", 10.5);
        row("Command10", "Frame4", {2745, 0, 780, 330}, "Reset", 9);
        row("Command26", "Frame4", {135, 360, 735, 375}, "设置", window);
        row("Array_type_CH1", "Frame4", {990, 405, 1215, 330}, "请选择", 10.5);
        row("Command27", "Frame4", {2295, 360, 1230, 375}, "读取CH1", window);
        row("Command41", "Frame4", {135, 855, 735, 375}, "设置", window);
        row("Array_type_CH2", "Frame4", {990, 900, 1215, 330}, "请选择", 10.5);
        row("Command40", "Frame4", {2295, 855, 1230, 375}, "读取CH2", window);
        row("Command15", "Frame4", {135, 1260, 1350, 375}, "设置所有", 10.5);
        row("Command11", "Frame4", {1620, 1260, 1395, 375}, "读取所有", 10.5);
        row("Command21", "Frame5", {120, 360, 855, 375}, "设置", window);
        row("fhGPRSaddr", "Frame5", {1080, 360, 855, 375}, "1", window);
        row("Command20", "Frame5", {2160, 360, 855, 375}, "读取", window);
        row("Command6", "Frame7", {120, 360, 735, 375}, "设置", window);
        row("bt", "Frame7", {960, 360, 1215, 330}, "", 10.5);
        row("Command7", "Frame7", {2280, 360, 735, 375}, "读取", window);
        row("NtcTemp", "Frame6", {240, 360, 1695, 375}, "1", window);
        row("Command25", "Frame6", {2160, 360, 855, 375}, "读取", window);
    }
    void layoutFollowsTheDrawing() {
        QFETCH(QString, name);
        QFETCH(QString, container);
        QFETCH(QRect, twips);
        QFETCH(QString, text);
        QFETCH(double, points);
        Rig rig;
        QWidget* widget = rig.window->findChild<QWidget*>(name);
        QVERIFY(widget);
        // A parent without an object name is counted as "frmMain". Widgets placed straight on the
        // window therefore match the container the rows give them.
        QCOMPARE(widget->parentWidget()->objectName().isEmpty()
                     ? QString("frmMain")
                     : widget->parentWidget()->objectName(),
                 container);
        // Integer division converts twips to pixels, truncating any remainder. Label5's {225, 120,
        // 10260, 615} must be the pixel rectangle (15, 8, 684, 41).
        QCOMPARE(widget->geometry(),
                 QRect(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15));
        QString shown;
        // Each widget kind keeps its visible string somewhere else: a button's text, a group box's
        // title, a label's text, a line edit's text, a list's current entry.
        if (auto* button = qobject_cast<QPushButton*>(widget))
            shown = button->text();
        else if (auto* frame = qobject_cast<QGroupBox*>(widget))
            shown = frame->title();
        else if (auto* label = qobject_cast<QLabel*>(widget))
            shown = label->text();
        else if (auto* box = qobject_cast<QLineEdit*>(widget))
            shown = box->text();
        else if (auto* list = qobject_cast<QComboBox*>(widget))
            shown = list->currentText();
        // The monitor is left out of the text check; its startup lines are checked in
        // `windowFrameTitleFocusAndLists`.
        if (!qobject_cast<QPlainTextEdit*>(widget))
            QCOMPARE(shown, text);
        QCOMPARE(widget->font().family(), QStringLiteral("宋体"));
        // Point sizes are compared exactly, so a size of 10.5 cannot be rounded to a whole point.
        QCOMPARE(widget->font().pointSizeF(), points);
    }

    void windowFrameTitleFocusAndLists() {
        Rig rig;
        frmMain& w = *rig.window;
        QCOMPARE(w.windowTitle(), QStringLiteral("QX57 调试软件 WWW.KORVANE.EXAMPLE"));
        // The window is 709 by 447 pixels, and equal minimum and maximum sizes mean it cannot be
        // resized.
        QCOMPARE(w.size(), QSize(709, 447));
        QCOMPARE(w.minimumSize(), w.maximumSize());
        // The title bar keeps only the close button; there are no minimise or maximise buttons.
        QVERIFY(!(w.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);
        // The monitor both holds focus after start and comes first in the focus chain after the
        // window itself.
        QCOMPARE(QApplication::focusWidget(), rig.Get<QPlainTextEdit>("txtMonitor"));
        QCOMPARE(w.nextInFocusChain()->objectName(), QStringLiteral("txtMonitor"));

        auto* title = rig.Get<QLabel>("Label5");
        QVERIFY(title->font().bold());
        QCOMPARE(title->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        QCOMPARE(title->alignment(), Qt::AlignCenter);

        // CLR lies above the monitor's corner.
        const QObjectList& stack = w.children();
        // Qt paints later siblings above earlier ones. CLR coming after the monitor in the
        // window's child list is what puts it on top where the two overlap.
        QVERIFY(stack.indexOf(rig.Get<QPushButton>("Command23")) >
                stack.indexOf(rig.Get<QPlainTextEdit>("txtMonitor")));

        // The two startup notes, then the empty string left by the final newline.
        QCOMPARE(rig.MonitorLines(),
                 (QStringList{"本软件不支持43000波特率", "自动查找功能只能接一个设备", ""}));
        const QStringList rates{"300",   "600",   "1200",  "2400",  "4800",  "9600",
                                "19200", "38400", "43000", "56000", "57600", "115200"};
        // The port settings list and the module's rate list carry the same twelve rates and the
        // same tooltip.
        for (const char* name : {"Combt", "bt"}) {
            QStringList items;
            for (int i = 0; i < rig.List(name)->count(); ++i)
                items << rig.List(name)->itemText(i);
            QCOMPARE(items, rates);
            QCOMPARE(rig.List(name)->toolTip(), QStringLiteral("不支持43000"));
        }
        // The module's rate list starts with nothing selected, unlike the port settings list.
        QCOMPARE(rig.List("bt")->currentIndex(), -1);
        QVERIFY(rig.List("Array_type_CH1")->isEditable());
        QCOMPARE(rig.List("Array_type_CH2")->count(), 8);
        QCOMPARE(rig.List("Array_type_CH2")->itemText(7), QStringLiteral("N"));
        QCOMPARE(rig.Button("Command1")->toolTip(), QStringLiteral("请先关闭串口"));
        QCOMPARE(rig.Text("just1")->toolTip(), QStringLiteral("设置范围为(-12.8~12.7)"));
        QCOMPARE(rig.Text("just2")->toolTip(), QStringLiteral("设置范围为(-12.8~12.7)"));
        QCOMPARE(rig.Get<QGroupBox>("Frame2")->toolTip(), QStringLiteral("(-12.8-12.7)"));
        QCOMPARE(rig.Get<QGroupBox>("Frame4")->toolTip(), QStringLiteral("(-12.8-12.7)"));
        QCOMPARE(rig.Text("CH1")->alignment(), Qt::AlignCenter);
        // After load, no request is pending, the monitor accepts output and the 300 ms reply timer
        // is idle. The port object's silence timer uses 100 ms.
        QCOMPARE(static_cast<int>(w.PendingCmd()), 0);
        QVERIFY(w.AllowMonitor());
        QVERIFY(!w.Timer1.Enabled());
        QCOMPARE(w.Timer1.Interval(), 300);
        QCOMPARE(w.timerPCComm.Interval(), 100);
    }

    void chineseRendersInASerifCjkFace() {
        Rig rig;
        // QFontInfo reports the face actually used, not the one requested. The check therefore
        // accepts any family whose name suggests a serif CJK face, and prints the family on
        // failure.
        const QFontInfo shown(rig.Button("Command8")->font());
        QVERIFY2(shown.family().contains("Serif CJK") || shown.family().contains("Ming") ||
                     shown.family().contains("Sung"),
                 qPrintable(shown.family()));
    }

    void loadWithoutPorts() {
        // A rate position is stored while no port exists. The case shows the rate is still
        // restored although the port list is empty.
        Store().setValue("Config/Baudrate", "5");
        Rig rig(std::set<int>{});
        // Exactly one information box, raised during construction, reports that no port was found.
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].text, QStringLiteral("未发现串口!"));
        QCOMPARE(messages[0].title, QStringLiteral("警告"));
        QCOMPARE(messages[0].icon, MsgIcon::Information);
        QCOMPARE(rig.List("ComboPort")->count(), 0);
        QCOMPARE(rig.List("Combt")->currentText(), QStringLiteral("9600"));
        // With an empty port list the click opens nothing. The library is never asked, "打开" stays
        // enabled and no port position is stored.
        rig.Click("cmdOpenPort"); // nothing to open
        QVERIFY(rig.lib.calls.filter("sio_open").isEmpty());
        QVERIFY(rig.Button("cmdOpenPort")->isEnabled());
        QVERIFY(!Store().contains("Config/ComPort"));
    }

    void portEntriesNameTheirDevices() {
        // Three openable numbers give three entries in ascending order. Each entry's tooltip
        // carries the device path, and the first entry is selected with no message.
        Rig rig({1, 3, 12});
        QComboBox* ports = rig.List("ComboPort");
        QCOMPARE(ports->count(), 3);
        QCOMPARE(ports->itemText(2), QStringLiteral("COM12"));
        QCOMPARE(ports->itemData(2, Qt::ToolTipRole).toString(), QStringLiteral("/dev/fake12"));
        QCOMPARE(ports->currentText(), QStringLiteral("COM1"));
        QVERIFY(messages.isEmpty());
    }

    // Each type entry names the type's metals, working range and tolerance;
    // the entries' own captions stay the letters.
    void typeEntriesDescribeTheirType() {
        // Both type lists carry eight entries. Entry 6 is "B" and entry 0 is "K"; each tooltip
        // starts with the type's letter and names its working range. Each list shows "请选择" until a
        // type is picked.
        Rig rig({1});
        for (const char* name : {"Array_type_CH1", "Array_type_CH2"}) {
            QComboBox* types = rig.List(name);
            QCOMPARE(types->count(), 8);
            QCOMPARE(types->itemText(6), QStringLiteral("B"));
            const QString b = types->itemData(6, Qt::ToolTipRole).toString();
            QVERIFY2(b.startsWith(QStringLiteral("B型: ")) &&
                         b.contains(QStringLiteral("工作范围 600~1700℃")) &&
                         b.contains(QStringLiteral("±0.0025|t|")),
                     qPrintable(b));
            const QString k = types->itemData(0, Qt::ToolTipRole).toString();
            QVERIFY2(k.startsWith(QStringLiteral("K型: ")) &&
                         k.contains(QStringLiteral("工作范围 -40~1200℃")),
                     qPrintable(k));
            QCOMPARE(types->currentText(), QStringLiteral("请选择"));
        }
    }

    // With three ports listed, port positions 0 to 2 are valid; with twelve rates, rate positions
    // 0 to 11 are valid. Anything else falls back to 0. Each key is judged on its own: port "3"
    // falls back while rate "5" stands. Only whole-number text counts, so "6.0" is refused
    // although it names a valid rate.
    void storedPositionsAtLoad_data() {
        QTest::addColumn<QString>("comPort");
        QTest::addColumn<QString>("baudrate");
        QTest::addColumn<int>("portPosition");
        QTest::addColumn<int>("baudPosition");
        // Three ports are listed, twelve rates.
        QTest::newRow("nothing stored") << QString() << QString() << 0 << 0;
        QTest::newRow("last entries") << "2"
                                      << "11" << 2 << 11;
        QTest::newRow("port position at the end") << "3"
                                                  << "5" << 0 << 5;
        QTest::newRow("far past the ends") << "99"
                                           << "12" << 0 << 0;
        QTest::newRow("negative") << "-1"
                                  << "-1" << 0 << 0;
        QTest::newRow("not numbers") << "abc"
                                     << "x9" << 0 << 0;
        QTest::newRow("not whole numbers") << "1.5"
                                           << "6.0" << 0 << 0;
    }
    void storedPositionsAtLoad() {
        QFETCH(QString, comPort);
        QFETCH(QString, baudrate);
        QFETCH(int, portPosition);
        QFETCH(int, baudPosition);
        // A null `comPort` marks the row where nothing is stored at all. Both keys are written
        // together in every other row.
        if (!comPort.isNull()) {
            Store().setValue("Config/ComPort", comPort);
            Store().setValue("Config/Baudrate", baudrate);
        }
        Rig rig({1, 3, 12});
        QCOMPARE(rig.List("ComboPort")->currentIndex(), portPosition);
        QCOMPARE(rig.List("Combt")->currentIndex(), baudPosition);
    }

    void openStoresPositionsForTheNextStart() {
        {
            // The inner scope destroys this window before the settings file is inspected below.
            Rig rig({1, 3, 12});
            rig.Open("COM12", "19200");
            // `Open` cleared the log after the open, so an empty log means the window made no
            // further library calls.
            QVERIFY(rig.lib.calls.isEmpty()); // nothing after the open itself
        }
        // An IniFormat, UserScope store keeps its file in the generic config location under the
        // organisation name, as "qx57/qx57.ini". The check proves the positions reached disk, not
        // just memory.
        const QString ini =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
            "/qx57/qx57.ini";
        QVERIFY2(QFileInfo::exists(ini), qPrintable(ini));
        // COM12 is entry 2 of {COM1, COM3, COM12} and 19200 is entry 6 of the rates. Positions are
        // stored, not names.
        QCOMPARE(Store().value("Config/ComPort").toString(), QStringLiteral("2"));
        QCOMPARE(Store().value("Config/Baudrate").toString(), QStringLiteral("6"));

        // Next start: a port has gone, the position stands as stored.
        Rig again({1, 3, 7});
        QCOMPARE(again.List("ComboPort")->currentText(), QStringLiteral("COM7"));
        QCOMPARE(again.List("Combt")->currentText(), QStringLiteral("19200"));
    }

    void openAndCloseKeepThePanelInStep() {
        Rig rig;
        auto panel = [&] { return rig.Panel(); };
        QCOMPARE(panel(), (QList<bool>{true, true, false, true, true}));
        rig.Choose("ComboPort", "COM12");
        rig.Choose("Combt", "9600");
        rig.Click("cmdOpenPort");
        QVERIFY(rig.lib.IsOpen(12));
        // The fake logs the line-setting call with these arguments when COM12 opens at 9600.
        QVERIFY(rig.lib.calls.contains("sio_ioctl(12,12,3)"));
        // While open, the port list, "打开" and auto-find are off and "关闭" is on. The rate list
        // stays usable.
        QCOMPARE(panel(), (QList<bool>{false, false, true, false, true}));
        rig.Click("cmdClosePort");
        QVERIFY(!rig.lib.IsOpen(12));
        QCOMPARE(panel(), (QList<bool>{true, true, false, true, true}));
        QVERIFY(messages.isEmpty());
    }

    // A port that does not open leaves the panel closed and keeps auto-find
    // available. Only what a person can act on is named in the monitor, and
    // never in a message box.
    void failedOpenStaysClosedAndKeepsAutoFind_data() {
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("notice");
        // 43000 fails before the library is reached and adds nothing to the monitor. A port gone
        // since load also adds nothing, while a refused rate and a busy port each add one line
        // naming the device.
        QTest::newRow("43000") << "43000"
                               << ""
                               << "";
        QTest::newRow("device gone since load") << "9600"
                                                << "gone"
                                                << "";
        QTest::newRow("rate refused by the driver")
            << "56000"
            << "refused"
            << "串口 /dev/fake3 不支持波特率 56000: " + FakeSerialLibrary::RefusedText();
        QTest::newRow("held by another program") << "9600"
                                                 << "busy"
                                                 << "串口 /dev/fake3 已被其他程序占用 (PID 4242)";
    }
    void failedOpenStaysClosedAndKeepsAutoFind() {
        QFETCH(QString, rate);
        QFETCH(QString, cause);
        QFETCH(QString, notice);
        Rig rig;
        // Only one cause applies per row. "gone" takes port 3 out of the openable set after it was
        // already listed.
        if (cause == "gone")
            rig.lib.openable.erase(3);
        if (cause == "refused")
            rig.lib.refusedRates = {56000};
        if (cause == "busy")
            rig.lib.busy[3] = 4242;
        const QString before = rig.Get<QPlainTextEdit>("txtMonitor")->toPlainText();
        rig.Choose("Combt", rate);
        rig.Click("cmdOpenPort");
        // 43000 has no line setting: the library is never asked.
        QCOMPARE(rig.lib.calls.filter("sio_open").size(), rate == "43000" ? 0 : 1);
        QVERIFY(!rig.window->oComm()->PortOpen());
        QVERIFY(messages.isEmpty());
        const QString added =
            rig.Get<QPlainTextEdit>("txtMonitor")->toPlainText().mid(before.size()).trimmed();
        QCOMPARE(added, notice);
        QVERIFY(rig.Button("cmdOpenPort")->isEnabled());
        QVERIFY(!rig.Button("cmdClosePort")->isEnabled());
        QVERIFY(rig.Button("Command1")->isEnabled());
        // The rate position is stored whatever the open's outcome, including the rows where
        // nothing opened.
        QCOMPARE(Store().value("Config/Baudrate").toString(),
                 QString::number(rig.List("Combt")->currentIndex()));
    }

    void closingTheWindowClosesThePort() {
        Rig rig;
        rig.Open("COM12");
        // `close` returns true when the window accepts closing. Afterwards port 12 is shut and the
        // window holds no port object.
        QVERIFY(rig.window->close());
        QVERIFY(!rig.lib.IsOpen(12));
        QVERIFY(rig.window->oComm() == nullptr);
        QVERIFY(!Store().value("Config/ComPort").isNull()); // stored by the open only
    }

    // Each row applies its setup, clicks one button, and expects exactly one frame on the line
    // plus the pending code left behind. Every write leaves code 0; each read leaves its own code.
    void buttonsSendTheirFrames_data() {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("frame");
        QTest::addColumn<int>("code");
        auto row = [](const char* tag, QStringList setup, const char* button, const char* frame,
                      int code) {
            QTest::newRow(tag) << setup << QString(button) << QString(frame) << code;
        };
        row("CH1", {}, "Command8", "00 03 00 28 00 01 05 D3", 2);
        row("CH2", {}, "Command9", "00 03 00 29 00 01 54 13", 3);
        row("both temperatures", {}, "Command12", "00 03 00 28 00 02 45 D2", 6);
        row("module temperature", {}, "Command25", "00 03 00 05 00 01 95 DA", 8);
        row("read station", {}, "Command20", "00 03 00 01 00 01 D4 1B", 9);
        row("station 300", {"fhGPRSaddr=300"}, "Command21", "00 06 00 01 01 2C D9 96", 0);
        row("station 1", {}, "Command21", "00 06 00 01 00 01 18 1B", 0);
        row("station 2.5 rounds to even", {"fhGPRSaddr=2.5"}, "Command21",
            "00 06 00 01 00 02 58 1A", 0);
        row("read baud", {}, "Command7", "00 03 00 03 00 01 75 DB", 10);
        row("baud 9600", {"bt#5"}, "Command6", "00 06 00 03 00 05 B8 18", 0);
        // Choosing "43000" in the module's rate list shows "9600" instead, so the frame is the
        // same as in the "baud 9600" row.
        row("baud 43000 chosen", {"bt#8"}, "Command6", "00 06 00 03 00 05 B8 18", 0);
        row("baud 115200", {"bt#11"}, "Command6", "00 06 00 03 00 0B 39 DC", 0);
        row("read offset 1", {}, "Command2", "00 03 01 F4 00 01 C5 D5", 31);
        row("read offset 2", {}, "Command14", "00 03 01 F5 00 01 94 15", 32);
        row("read both offsets", {}, "Command22", "00 03 01 F4 00 02 85 D4", 35);
        row("offset 1 -12.8", {"just1=-12.8"}, "Command3", "00 06 01 F4 FF 80 88 45", 0);
        row("offset 2 12.7", {"just2=12.7"}, "Command13", "00 06 01 F5 00 7F D8 35", 0);
        row("offset 3276.7", {"just1=3276.7"}, "Command3", "00 06 01 F4 7F FF A8 65", 0);
        row("offset -3276.8", {"just1=-3276.8"}, "Command3", "00 06 01 F4 80 00 A9 D5", 0);
        row("both offsets", {"just1=1.5", "just2=-1.5"}, "Command19",
            "00 10 01 F4 00 02 04 00 0F FF F1 44 03", 0);
        row("read type 1", {}, "Command27", "00 03 02 58 00 01 05 B0", 20);
        row("read type 2", {}, "Command40", "00 03 02 59 00 01 54 70", 21);
        row("read both types", {}, "Command11", "00 03 02 58 00 02 45 B1", 28);
        row("type 1 K", {"Array_type_CH1#0"}, "Command26", "00 06 02 58 00 00 08 70", 0);
        row("type 2 N", {"Array_type_CH2#7"}, "Command41", "00 06 02 59 00 07 18 72", 0);
        row("both types K N", {"Array_type_CH1#0", "Array_type_CH2#7"}, "Command15",
            "00 10 02 58 00 02 04 00 00 00 07 AB 6B", 0);
    }
    void buttonsSendTheirFrames() {
        QFETCH(QStringList, setup);
        QFETCH(QString, button);
        QFETCH(QString, frame);
        QFETCH(int, code);
        Rig rig;
        rig.Open();
        // Seeding a code no button leaves proves that the click replaced it, including the writes
        // that set 0.
        rig.window->SetPendingCmd(static_cast<RequestCode>(99)); // a code no button leaves
        Apply(rig, setup);
        rig.Click(button.toLatin1().constData());
        // `Open` cleared the written bytes, so equality also proves that only one frame went out.
        QCOMPARE(HexText(rig.lib.written), frame);
        QCOMPARE(static_cast<int>(rig.window->PendingCmd()), code);
        const QStringList lines = rig.MonitorLines();
        // The monitor's last three lines are the send label, the same hex text and the trailing
        // empty string.
        QCOMPARE(lines.mid(lines.size() - 3), (QStringList{QStringLiteral("发送: "), frame, ""}));
        QVERIFY(messages.isEmpty());
    }

    void readsBlankTheirFieldsBeforeSending() {
        // With the port closed, the reads still clear their fields and set their pending code.
        // Each click then raises one "串口未打开!" box, two in all, and nothing is written.
        Rig rig; // port closed: the blanks stay
        rig.Click("Command12");
        // The temperature fields are cleared to a single space, while the module temperature field
        // below is cleared to empty.
        QCOMPARE(rig.Text("CH1")->text(), QStringLiteral(" "));
        QCOMPARE(rig.Text("CH2")->text(), QStringLiteral(" "));
        rig.Click("Command25");
        QCOMPARE(rig.Text("NtcTemp")->text(), QString());
        QCOMPARE(static_cast<int>(rig.window->PendingCmd()), 8);
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages[1].text, QStringLiteral("串口未打开!"));
        QVERIFY(rig.lib.written.isEmpty());
    }

    void refusedInputsSendNothing_data() {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("icon");
        // Number errors use an information icon and the settings tooltips' wording. Missing
        // choices use no icon and a text ending in CR LF.
        const QString invalid = QStringLiteral("请输入有效数值!");
        const QString choose = QStringLiteral("请先选择\r\n");
        const int info = int(MsgIcon::Information);
        const int none = int(MsgIcon::None);
        auto row = [](const char* tag, QStringList setup, const char* button, QString message,
                      int icon) {
            QTest::newRow(tag) << setup << QString(button) << message << icon;
        };
        row("offset blank after a failed read", {"just1= "}, "Command3", invalid, info);
        row("offset not a number", {"just2=abc"}, "Command13", invalid, info);
        // 3276.8 is 32768 tenths, one past the largest signed 16-bit value. 3276.7 and -3276.8
        // pass, as `buttonsSendTheirFrames` shows.
        row("offset tenths past 16 bits", {"just1=3276.8"}, "Command3", invalid, info);
        row("one of both offsets bad", {"just1=1", "just2=x"}, "Command19", invalid, info);
        // 65536 is one past what 16 bits can hold; 300 is accepted elsewhere.
        row("station 65536", {"fhGPRSaddr=65536"}, "Command21", invalid, info);
        row("station negative", {"fhGPRSaddr=-1"}, "Command21", invalid, info);
        row("station not a number", {"fhGPRSaddr=abc"}, "Command21", invalid, info);
        row("type 1 not chosen", {}, "Command26", choose, none);
        row("type 2 not chosen", {}, "Command41", choose, none);
        // Choosing entry 1 and then typing "Z" over it still counts as nothing chosen.
        row("type typed by hand", {"Array_type_CH1#1", "Array_type_CH1~Z"}, "Command26", choose,
            none);
        // One type chosen is not enough for "设置所有"; both lists must hold a choice.
        row("one of both types not chosen", {"Array_type_CH1#2"}, "Command15", choose, none);
        row("baud not chosen", {}, "Command6", choose, none);
    }
    void refusedInputsSendNothing() {
        QFETCH(QStringList, setup);
        QFETCH(QString, button);
        QFETCH(QString, message);
        QFETCH(int, icon);
        Rig rig;
        rig.Open();
        // A real read first sets the pending code to 2. The refused click must leave that code,
        // and the line, untouched.
        rig.Click("Command8");
        rig.lib.written.clear();
        Apply(rig, setup);
        rig.Click(button.toLatin1().constData());
        QVERIFY(rig.lib.written.isEmpty());
        QCOMPARE(static_cast<int>(rig.window->PendingCmd()), 2);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].text, message);
        QCOMPARE(int(messages[0].icon), icon);
        // Refusal boxes carry the application's name as their title.
        QCOMPARE(messages[0].title, QApplication::applicationName());
    }

    void repliesFillTheFields_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("reply");     // without its CRC
        QTest::addColumn<QStringList>("shown"); // "field=text"
        QTest::addColumn<bool>("answers");      // the reply answers the read
        auto row = [](const char* tag, const char* button, const char* reply, QStringList shown,
                      bool answers = true) {
            QTest::newRow(tag) << QString(button) << QString(reply) << shown << answers;
        };
        // The last column marks replies that answer the read. For the rows marked false, the
        // monitor shows the reply with a note that it is not this request's answer.
        row("CH1 25.8", "Command8", "00 03 02 01 02", {"CH1=25.8"});
        row("CH1 error value", "Command8", "00 03 02 F8 00", {"CH1=错误"});
        // The same register bytes that show "错误" on a temperature channel read as -204.8 when they
        // answer an offset.
        row("offset -204.8", "Command2", "00 03 02 F8 00", {"just1=-204.8"});
        row("offset -1.5", "Command14", "00 03 02 FF F1", {"just2=-1.5"});
        row("both temperatures", "Command12", "00 03 04 01 02 F8 00", {"CH1=25.8", "CH2=错误"});
        row("module 25", "Command25", "00 03 02 00 FA", {"NtcTemp=25"});
        row("both offsets", "Command22", "00 03 04 00 05 FF FF", {"just1=0.5", "just2=-0.1"});
        row("station 300", "Command20", "00 03 02 01 2C", {"fhGPRSaddr=300"});
        row("baud code 8 shows 9600", "Command7", "00 03 02 00 08", {"bt=9600"});
        // A rate code with no matching entry leaves the list empty, and a type number with no
        // entry leaves the placeholder showing.
        row("baud code 12 refused", "Command7", "00 03 02 00 0C", {"bt="});
        row("both types", "Command11", "00 03 04 00 07 00 02",
            {"Array_type_CH1=N", "Array_type_CH2=R"});
        row("type 258 refused", "Command27", "00 03 02 01 02", {"Array_type_CH1=请选择"});
        row("type 2", "Command40", "00 03 02 00 05", {"Array_type_CH2=E"});
        // An exception reply, or a reply that is not the answer, leaves the field as the click
        // blanked it: a single space.
        row("exception reply", "Command8", "00 83 02", {"CH1= "});
        // Not the answer: shown as such once the reply window has passed.
        row("echo of a write", "Command8", "00 06 00 01 00 05", {"CH1= "}, false);
        row("one register for two", "Command12", "00 03 02 01 02", {"CH1= ", "CH2= "}, false);
    }
    void repliesFillTheFields() {
        QFETCH(QString, button);
        QFETCH(QString, reply);
        QFETCH(QStringList, shown);
        QFETCH(bool, answers);
        Rig rig;
        rig.Open();
        rig.Click(button.toLatin1().constData());
        // `Framed` appends the CRC to the row's bytes. The monitor compares against the framed
        // burst, so the CRC shows there too.
        const QByteArray burst = Framed(reply);
        rig.lib.Queue(burst);
        // Two seconds of virtual time is well past the end of the burst and the reply window, so
        // the outcome is settled whichever way it went.
        rig.Run(2000);
        for (const QString& expect : shown) {
            const QByteArray name = expect.section(u'=', 0, 0).toLatin1();
            QWidget* field = rig.window->findChild<QWidget*>(name);
            // Lists are read by their current entry and line edits by their text. Each name in
            // `shown` must resolve to one of the two.
            const QString text = qobject_cast<QComboBox*>(field)
                                     ? qobject_cast<QComboBox*>(field)->currentText()
                                     : qobject_cast<QLineEdit*>(field)->text();
            QCOMPARE(text, expect.section(u'=', 1));
        }
        const QStringList lines = rig.MonitorLines();
        // What does not answer the read is shown as not its answer.
        QCOMPARE(lines.mid(lines.size() - 3),
                 (QStringList{
                     QStringLiteral("接收: "),
                     HexText(burst) +
                         (answers ? QString() : QStringLiteral(" (不是应答: 不是本请求的应答)")),
                     ""}));
    }

    // A reading outside its channel's type range is told beside the
    // outcome and in the channel's tooltip; the value stays as sent.
    void rangeWarningBesideTheOutcome() {
        Rig rig;
        rig.Open();
        auto* range = rig.Get<QLabel>("lblRange");
        const auto reply = [&rig](const char* button, const char* frame) {
            rig.Click(button);
            rig.lib.Queue(Framed(frame));
            rig.Run(600);
        };
        // Both channels are read before any type is known, so the range label stays empty.
        reply("Command12", "00 03 04 00 FD 01 02"); // 25.3, 25.8
        QCOMPARE(range->text(), "");                // no type known yet to check against
        // The types arrive after the readings and are checked against the readings already held.
        // Channel 1's 25.3 lies below B's 600 °C floor.
        reply("Command11", "00 03 04 00 06 00 04"); // B, T
        QCOMPARE(range->text(), "通道1超出范围");
        QCOMPARE(range->toolTip(), "通道1: 超出B型工作范围 (600~1700℃)");
        QCOMPARE(rig.Text("CH1")->toolTip(), "超出B型工作范围 (600~1700℃)");
        QCOMPARE(rig.Text("CH1")->text(), "25.3");
        QCOMPARE(rig.Text("CH2")->toolTip(), "");
        // Each new reading is rechecked. Channel 1's 600 is back in B's range, so its tooltip
        // clears, while channel 2's 420 lies past the T type's table.
        reply("Command12", "00 03 04 17 70 10 68"); // 600, 420
        QCOMPARE(range->text(), "通道2超出范围");
        QCOMPARE(range->toolTip(), "通道2: 不可能的读数: 超出T型分度范围 (-270~400℃)");
        QCOMPARE(rig.Text("CH1")->toolTip(), "");
        QCOMPARE(rig.Text("CH2")->text(), "420");
        // The label lists every channel currently out of range, so channel 1's fresh reading joins
        // channel 2's standing one.
        reply("Command8", "00 03 02 00 FD"); // channel 1 alone: 25.3 again
        QCOMPARE(range->text(), "通道1,2超出范围");
        // An open sensor's error value clears channel 2's warning rather than keeping the old one.
        reply("Command9", "00 03 02 F8 00"); // an open sensor has no range
        QCOMPARE(range->text(), "通道1超出范围");
        QCOMPARE(rig.Text("CH2")->toolTip(), "");
        // A port opened anew forgets what the module said.
        rig.Click("cmdClosePort");
        rig.Open();
        QCOMPARE(range->text(), "");
        QCOMPARE(rig.Text("CH1")->toolTip(), "");
    }

    void baudListNeverKeeps43000() {
        Rig rig;
        QComboBox* bt = rig.List("bt");
        // Picking 43000 through the popup or with the keyboard leaves "9600" showing.
        rig.Choose("bt", "43000");
        QCOMPARE(bt->currentText(), QStringLiteral("9600"));
        rig.Choose("bt", "38400");
        QTest::keyClick(bt, Qt::Key_Down); // onto "43000" from the keyboard
        QCOMPARE(bt->currentText(), QStringLiteral("9600"));
    }

    void resetButtons() {
        Rig rig;
        rig.Open();
        rig.Click("Command8");
        rig.lib.written.clear();
        rig.Type("just1", "5");
        rig.Type("just2", "-3");
        rig.Choose("Array_type_CH1", "S");
        rig.Click("Command24");
        // The offsets' Reset puts both offset boxes back to "0". The types' Reset leaves the
        // chosen "S" as it was.
        QCOMPARE(rig.Text("just1")->text(), QStringLiteral("0"));
        QCOMPARE(rig.Text("just2")->text(), QStringLiteral("0"));
        rig.Click("Command10");
        QCOMPARE(rig.List("Array_type_CH1")->currentText(), QStringLiteral("S"));
        // Neither Reset sends anything, raises a box or changes the pending code left by the
        // earlier read.
        QVERIFY(rig.lib.written.isEmpty());
        QCOMPARE(static_cast<int>(rig.window->PendingCmd()), 2);
        QVERIFY(messages.isEmpty());
    }

    void clrEmptiesTheMonitor() {
        Rig rig;
        rig.Open();
        rig.Click("Command23");
        // CLR leaves a single space rather than empty text. The next send line is appended to that
        // space, which is why it reads " 发送: ".
        QCOMPARE(rig.Get<QPlainTextEdit>("txtMonitor")->toPlainText(), QStringLiteral(" "));
        rig.Click("Command8");
        QCOMPARE(rig.MonitorLines(),
                 (QStringList{QStringLiteral(" 发送: "), "00 03 00 28 00 01 05 D3", ""}));
    }

    // The adapter is pulled out while the port is open.
    void deviceGoneShowsThePortClosed() {
        Rig rig;
        rig.Open("COM12");
        // `Pull` removes the device under the open port. The window must show the closed panel
        // without anyone clicking "关闭".
        rig.lib.Pull(12);
        QVERIFY(!rig.window->oComm()->PortOpen());
        QVERIFY(rig.Button("cmdOpenPort")->isEnabled());
        QVERIFY(!rig.Button("cmdClosePort")->isEnabled());
        QVERIFY(rig.Button("Command1")->isEnabled());
        QVERIFY(rig.List("ComboPort")->isEnabled());
        const QStringList lines = rig.MonitorLines();
        // The second-last monitor line, just before the trailing empty string, reports the
        // disconnect with the library's text.
        QCOMPARE(lines.at(lines.size() - 2),
                 QStringLiteral("串口已断开: ") + FakeSerialLibrary::GoneText());

        rig.Click("Command8");
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].text, QStringLiteral("串口未打开!"));
        // The read is refused like any read on a closed port, and no send line appears.
        QVERIFY(rig.MonitorLines().filter(QStringLiteral("发送")).isEmpty());

        // Once the device is back, the same "打开" works again without rebuilding the window.
        rig.lib.gone.clear();
        rig.Click("cmdOpenPort");
        QVERIFY(rig.window->oComm()->PortOpen());
    }

    // A search meets a vanishing port as a failed trial: auto-find stays
    // off until the search ends.
    void deviceGoneDuringASearch() {
        Rig rig(std::set<int>{3});
        QList<bool> autoFindOnWhenGone;
        // Every port-gone signal records whether auto-find was enabled at that moment. A single
        // false entry means one signal arrived while the search still held auto-find off.
        QObject::connect(rig.window->oComm(), &cComm::OnPortGone,
                         [&] { autoFindOnWhenGone << rig.Button("Command1")->isEnabled(); });
        // Every write pulls the port it went to, so a trial loses its port as soon as it sends.
        rig.lib.onWrite = [&](int port, const QByteArray&) { rig.lib.Pull(port); };
        rig.Click("Command1");
        QVERIFY(rig.RunSearch());
        QCOMPARE(autoFindOnWhenGone, QList<bool>{false});
        QVERIFY(rig.Button("Command1")->isEnabled());
        // COM3 times out at 300 Bd and no longer opens at 600; the others never open.
        QCOMPARE(rig.MonitorLines().filter(QStringLiteral("通讯超时")).size(), 17);
        // During a search the vanished port is reported as a timeout, never as a disconnect.
        QVERIFY(rig.MonitorLines().filter(QStringLiteral("串口已断开")).isEmpty());
    }

    void autoFindWithoutPortsLogsEveryTrialAndEnablesAgain() {
        Rig rig(std::set<int>{});
        // A value typed into CH1 beforehand shows that starting a search blanks the field.
        rig.Type("CH1", "7");
        rig.Click("Command1");
        QVERIFY(!rig.Button("Command1")->isEnabled());
        // Starting a search disables auto-find, sets the pending code to -1 and shows "300" in the
        // module's rate list.
        QCOMPARE(static_cast<int>(rig.window->PendingCmd()), -1);
        QCOMPARE(rig.Text("CH1")->text(), QStringLiteral(" "));
        QCOMPARE(rig.List("bt")->currentText(), QStringLiteral("300"));
        QVERIFY(rig.RunSearch());
        QVERIFY(rig.Button("Command1")->isEnabled());
        const QStringList lines = rig.MonitorLines();
        // Every trial logs a timeout even though no port opens. Exactly one trial starts at
        // "COM-16" and 300 baud, and the last real line reports the search finished.
        QCOMPARE(lines.filter(QStringLiteral("通讯超时")).size(), 16);
        QCOMPARE(lines.filter(QStringLiteral("开始检测: COM-16, 波特率 = 300")).size(), 1);
        QCOMPARE(lines.at(lines.size() - 2), QStringLiteral("检测完成!"));
    }

    // The search leaves the reply timer with its last interval, and the
    // reply path goes on with it: 10 ms after a search that found nothing,
    // 300 ms after one that drew an answer.
    void replyTimerKeepsTheSearchsInterval_data() {
        QTest::addColumn<bool>("moduleAnswers");
        QTest::addColumn<int>("interval");
        // Each row gives the interval the reply timer must keep once the search ends.
        QTest::newRow("nothing answered") << false << 10;
        QTest::newRow("a module answered") << true << 300;
    }
    void replyTimerKeepsTheSearchsInterval() {
        QFETCH(bool, moduleAnswers);
        QFETCH(int, interval);
        Rig rig;
        const QByteArray probe = Framed("00 03 00 00 00 05");
        // Only the exact probe frame draws the answer, and only in the row where a module answers.
        rig.lib.onWrite = [&](int, const QByteArray& bytes) {
            if (moduleAnswers && bytes == probe)
                rig.lib.Queue(Framed("00 03 0A 00 FA 01 04 01 2C 00 00 00 01"));
        };
        rig.Click("Command1");
        QVERIFY(rig.RunSearch());
        // After the search the reply timer is stopped but keeps the interval its last trial left.
        QVERIFY(!rig.window->Timer1.Enabled());
        QCOMPARE(rig.window->Timer1.Interval(), interval);

        // The hook is removed, so the ordinary read below is answered only by the queued burst.
        rig.lib.onWrite = nullptr;
        rig.Open();
        rig.Click("Command8");
        rig.lib.Queue(Framed("00 03 02 01 02"));
        // The reply lands 100 ms after the burst ends, plus the kept interval. With 10 ms the
        // field is still blank at 109 ms and filled at 110 ms; with 300 ms, at 399 ms and 400 ms.
        rig.Run(100 + interval - 1); // the burst ends 100 ms after its last byte
        QCOMPARE(rig.Text("CH1")->text(), QStringLiteral(" "));
        rig.Run(1);
        QCOMPARE(rig.Text("CH1")->text(), QStringLiteral("25.8"));
    }

    // A module that misses a read, clicked again within a second: the second
    // request waits until the first one's reply window has passed, and the
    // answer fills the field.
    void sameReadClickedAgainIsDecoded() {
        Rig rig;
        rig.Open();
        rig.Click("Command8");
        // No answer is queued. Half a second later the first request is still inside its reply
        // window.
        rig.Run(500); // no answer
        rig.Click("Command8");
        const QByteArray read = Framed("00 03 00 28 00 01");
        // The second click waits behind the first request, so only one frame is on the line.
        QCOMPARE(rig.lib.written, read);
        // Ending the first request's reply window by hand releases the queued second request onto
        // the line.
        rig.window->timerReplyWindow.Fire();
        QCOMPARE(rig.lib.written, read + read);
        rig.lib.Queue(Framed("00 03 02 01 02"));
        rig.Run(600);
        QCOMPARE(rig.Text("CH1")->text(), QStringLiteral("25.8"));
        // Exactly one receive line appears: the answer to the second request.
        QCOMPARE(rig.MonitorLines().filter(QStringLiteral("接收: ")).size(), 1);
    }

    // Continuous reading needs the technician's port; the trend window opens
    // from the frame "通讯状态", once.
    void statusFrameControls() {
        Rig rig;
        QCheckBox* poll = rig.Get<QCheckBox>("chkPoll");
        // Continuous reading is offered only while the technician's port is open.
        QVERIFY(!poll->isEnabled());
        rig.Open();
        QVERIFY(poll->isEnabled());
        QTest::mouseClick(poll, Qt::LeftButton);
        QVERIFY(poll->isChecked());
        // Ticking it sends the two-channel temperature read at once, the same frame the "读取所有"
        // temperature button sends, and starts the poll timer.
        QCOMPARE(rig.lib.written, Framed("00 03 00 28 00 02"));
        QVERIFY(rig.window->timerPoll.Enabled());
        rig.Click("cmdClosePort");
        // Closing the port unticks and disables continuous reading and stops its timer.
        QVERIFY(!poll->isChecked() && !poll->isEnabled());
        QVERIFY(!rig.window->timerPoll.Enabled());

        // Clicking twice still leaves exactly one visible trend window, found among the window's
        // children by its title.
        rig.Click("cmdTrend");
        rig.Click("cmdTrend");
        QList<QWidget*> trends;
        for (QWidget* widget : rig.window->findChildren<QWidget*>())
            if (widget->isWindow() && widget->windowTitle() == QStringLiteral("温度曲线"))
                trends << widget;
        QCOMPARE(trends.size(), 1);
        QVERIFY(trends[0]->isVisible());
        QVERIFY(messages.isEmpty());
    }

    // "打开" while a search's trial holds the port opens nothing and, like the
    // device buttons, says that no port is open; after the search the panel
    // shows the port closed, as it is.
    void openDuringASearchDoesNothing() {
        Rig rig(std::set<int>{3});
        const QList<bool> closed{true, true, false, true, true};
        rig.Click("Command1");
        // During the search only auto-find is off. The panel otherwise still looks closed, so "打开"
        // can be clicked.
        QCOMPARE(rig.Panel(), (QList<bool>{true, true, false, false, true}));
        // The reply timer is fired one tick at a time, at most ten, until a trial has COM3 open.
        for (int i = 0; i < 10 && !rig.window->oComm()->PortOpen(); ++i)
            rig.FireTimer1();
        QVERIFY(rig.window->oComm()->PortOpen()); // the trial on COM3
        rig.lib.ClearCalls();
        // The click during the trial is refused with the closed-port box: the library is never
        // asked and no port position is stored.
        rig.Click("cmdOpenPort");
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].text, QStringLiteral("串口未打开!"));
        QVERIFY(rig.lib.calls.filter("sio_open").isEmpty());
        QCOMPARE(rig.Panel(), (QList<bool>{true, true, false, false, true}));
        QVERIFY(Store().value("Config/ComPort").isNull());
        QVERIFY(rig.RunSearch());
        // Once the search ends, its trial's port is shut and the panel is the closed one again.
        // "打开" then opens normally.
        QVERIFY(!rig.window->oComm()->PortOpen());
        QCOMPARE(rig.Panel(), closed);
        rig.Click("cmdOpenPort");
        QVERIFY(rig.window->oComm()->PortOpen());
    }

    // The search borrows the port and the reply timer. Device buttons
    // clicked while its trial on COM3 has the port open, the second within
    // the first one's reply window (the module misses it), must not take
    // the timer from under it.
    void deviceButtonsCannotStopASearch() {
        Rig rig(std::set<int>{3});
        const QByteArray probe = Framed("00 03 00 00 00 05");
        int answered = 0;
        // Short-circuit evaluation counts only non-probe writes. The probe always draws the
        // answer, and only the first other write would also draw it.
        rig.lib.onWrite = [&](int, const QByteArray& bytes) {
            // The probe, and the first request after it, draw the probe's answer.
            if (bytes == probe || answered++ == 0)
                rig.lib.Queue(Framed("00 03 0A 00 57 00 01 01 02 00 05 00 00"));
        };
        // Well inside the probe's reply wait and the 300 ms that follow a report.
        auto burstEnds = [&] { rig.Run(100); };
        rig.Click("Command1");
        // COM1 and COM2 fail at once; COM3 opens and the probe goes out.
        for (int i = 0; i < 10 && !rig.lib.written.endsWith(probe); ++i) {
            QVERIFY(rig.window->Timer1.Enabled());
            rig.FireTimer1();
        }
        QVERIFY(rig.lib.written.endsWith(probe));
        QVERIFY(rig.window->oComm()->PortOpen());
        burstEnds(); // the probe's answer: the engine's reply timer runs

        // The station read goes in while the engine's reply timer runs. The temperature read
        // follows after another 100 ms.
        rig.Click("Command20");
        burstEnds();
        rig.Click("Command8");

        // The search's result is judged by the checks below, which print the monitor lines joined
        // with '|' if auto-find is not back.
        rig.RunSearch(10000);
        const QStringList lines = rig.MonitorLines();
        QVERIFY2(rig.Button("Command1")->isEnabled(), qPrintable(lines.join(u'|')));
        QCOMPARE(lines.at(lines.size() - 2), QStringLiteral("检测完成!"));
        QVERIFY(lines.contains(QStringLiteral("完成检测: COM-3, 波特率 = 300, 通讯正常")));
        // Only the probe went out, so the hook's first-request answer never fired.
        QCOMPARE(rig.lib.written, probe); // the buttons sent nothing
        QCOMPARE(messages.size(), 2);
        for (const ShownMessage& message : std::as_const(messages))
            QCOMPARE(message.text, QStringLiteral("串口未打开!"));
        // Both buttons were refused with the closed-port box, and the search's pending code -1
        // still stands.
        QCOMPARE(static_cast<int>(rig.window->PendingCmd()), -1);
    }

    // The adapter pulled out while the module answers, at moments from
    // before the answer's second half to well after it: the read on the line
    // ends as "串口已断开" unless it had ended already, and every request
    // that went out has exactly one outcome.
    void portLostMidAnswerEndsTheRequest_data() {
        QTest::addColumn<int>("ms");
        QTest::addColumn<QByteArray>("answered"); // of the answer, before the wait
        // Seven delays times two answer prefixes give fourteen rows. The tag names the prefix and
        // the delay.
        for (const int ms : {0, 2, 10, 40, 120, 400, 1500}) {
            QTest::addRow("nothing, %d ms", ms) << ms << QByteArray();
            QTest::addRow("3 of 7 bytes, %d ms", ms) << ms << HexBytes("00 03 02");
        }
    }
    void portLostMidAnswerEndsTheRequest() {
        QFETCH(int, ms);
        QFETCH(QByteArray, answered);
        // A real pseudo-terminal stands as COM1, and the window runs on the machine's clock rather
        // than the virtual one.
        PtyPair com1;
        QVERIFY(com1.IsValid());
        QtSerialLibrary library(PortMap({com1.SlavePath()}));
        frmMain window(library, DefaultTickCounter());
        auto* rates = window.findChild<QComboBox*>("Combt");
        // The rate list carries each rate as item data, so 9600 is found by value rather than by
        // position.
        rates->setCurrentIndex(rates->findData(9600));
        QTest::mouseClick(window.findChild<QPushButton*>("cmdOpenPort"), Qt::LeftButton);
        QVERIFY(window.oComm()->PortOpen());
        QTest::mouseClick(window.findChild<QPushButton*>("Command8"), Qt::LeftButton);
        // The window's read must reach the master side as eight bytes within two seconds.
        QCOMPARE(com1.Read(8, 2000), HexBytes("00 03 00 28 00 01 05 D3"));
        com1.Write(answered);
        // The wait lets the window see the partial answer, or nothing, before the master side is
        // closed to act as the adapter being pulled out.
        QTest::qWait(ms);
        com1.CloseMaster();
        // Disconnect detection runs on real time, so the check polls for up to five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!window.oComm()->PortOpen(), 5000);
        auto* status = window.findChild<QLabel*>("lblLinkStatus");
        QCOMPARE(status->text(), QStringLiteral("状态: 串口已断开"));
        // "请求 1  正常 0  无应答 0  错误 1": the outcomes add up to the requests.
        const QStringList words =
            window.findChild<QLabel*>("lblCounters")->text().split(u' ', Qt::SkipEmptyParts);
        // The counter label splits into four name-and-number pairs. Word 1 is the request count,
        // and words 3, 5 and 7 are the three outcomes.
        QCOMPARE(words.size(), 8);
        QCOMPARE(words[1].toInt(), 1);
        QCOMPARE(words[3].toInt() + words[5].toInt() + words[7].toInt(), 1);
        QVERIFY(messages.isEmpty());
    }

    // The real serial layer: QX57_PORTS maps COM1 and COM3 to pseudo-terminals.
    void roundTripThroughPseudoTerminals() {
        PtyPair com1;
        PtyPair com3;
        QVERIFY(com1.IsValid() && com3.IsValid());
        // An empty entry between the two paths is skipped but still takes a position, so the paths
        // are listed as COM1 and COM3. The variable stays set for the rest of the process.
        qputenv("QX57_PORTS", (com1.SlavePath() + ",," + com3.SlavePath()).toLocal8Bit());
        // The serial layer as the tool builds it, on the machine's clock.
        QtSerialLibrary library(PortSource::FromEnvironment());
        frmMain window(library, DefaultTickCounter());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* ports = window.findChild<QComboBox*>("ComboPort");
        // Two entries, named by list position, with each entry's tooltip naming its
        // pseudo-terminal.
        QCOMPARE(ports->count(), 2);
        QCOMPARE(ports->itemText(1), QStringLiteral("COM3"));
        QCOMPARE(ports->itemData(0, Qt::ToolTipRole).toString(), com1.SlavePath());
        QCOMPARE(ports->itemData(1, Qt::ToolTipRole).toString(), com3.SlavePath());

        ports->setCurrentIndex(1);
        // Entry 5 of the rate list is 9600.
        window.findChild<QComboBox*>("Combt")->setCurrentIndex(5);
        QTest::mouseClick(window.findChild<QPushButton*>("cmdOpenPort"), Qt::LeftButton);
        QVERIFY(window.oComm()->PortOpen());

        QTest::mouseClick(window.findChild<QPushButton*>("Command8"), Qt::LeftButton);
        QCOMPARE(com3.Read(8, 2000), HexBytes("00 03 00 28 00 01 05 D3"));
        // The master side writes a full seven-byte answer. The field must show 25.8 within five
        // seconds of real time.
        com3.Write(HexBytes("00 03 02 01 02 05 D5"));
        auto* ch1 = window.findChild<QLineEdit*>("CH1");
        QTRY_COMPARE_WITH_TIMEOUT(ch1->text(), QStringLiteral("25.8"), 5000);
        const QStringList lines =
            window.findChild<QPlainTextEdit*>("txtMonitor")->toPlainText().split(u'\n');
        // The last five monitor lines are the send label and frame, the receive label and the
        // reply as written, then the trailing empty string.
        QCOMPARE(lines.mid(lines.size() - 5),
                 (QStringList{QStringLiteral("发送: "), "00 03 00 28 00 01 05 D3",
                              QStringLiteral("接收: "), "00 03 02 01 02 05 D5", ""}));
        // Closing is accepted and drops the port object, as it does on the fake library.
        QVERIFY(window.close());
        QVERIFY(window.oComm() == nullptr);
    }
};

// Expands to a main that builds the application object and runs every private slot of TestFrmMain
// in declaration order, with `init` before each. The moc include after it is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestFrmMain)
#include "tst_frmMain.moc"
