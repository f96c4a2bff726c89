// The main window for keyboard users and screen readers, and its title on a
// dark desktop: the tab order walked with real key presses and the names read
// through Qt's accessibility interface, Enter on buttons, and the title's
// contrast against the window's own background under light and dark palettes.
#include "FakeSerialLibrary.h"
#include "MessageRecorder.h"
#include "TestBytes.h"
#include "TitleColour.h"
#include "VirtualClock.h"
#include "WindowDriver.h"
#include "frmMain.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>
#include <cmath>
#include <memory>

namespace {

struct Window {
    FakeSerialLibrary lib;
    VirtualClock ticks;
    std::unique_ptr<frmMain> window;

    Window() {
        lib.openable = {3};
        window = std::make_unique<frmMain>(lib, ticks, UiTimer::Mode::Manual);
        // In the order the window subscribes: its reply timer, then the
        // port object's silence timer.
        ticks.Play(window->Timer1);
        ticks.Play(window->timerPCComm);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    template <class W> W* Get(const char* name) { return WindowDriver::Find<W>(*window, name); }
};

// What a screen reader is told the widget is called. On Linux Qt gives a
// list's current entry as its name, and its name through the label that has
// it as buddy; a screen reader takes that label first.
// The node of the window's accessibility tree with this name and role,
// found by walking the tree from the window down as a screen reader does.
QAccessibleInterface* NodeNamed(QAccessibleInterface* node, const QString& name,
                                QAccessible::Role role) {
    if (!node)
        return nullptr;
    if (node->text(QAccessible::Name) == name && node->role() == role)
        return node;
    for (int i = 0; i < node->childCount(); ++i)
        if (QAccessibleInterface* found = NodeNamed(node->child(i), name, role))
            return found;
    return nullptr;
}

// What the tree says of the node named `name`: "name | description | value".
QString Heard(QWidget* window, const QString& name,
              QAccessible::Role role = QAccessible::StaticText) {
    QAccessibleInterface* node =
        NodeNamed(QAccessible::queryAccessibleInterface(window), name, role);
    if (!node)
        return QStringLiteral("<no node %1>").arg(name);
    return node->text(QAccessible::Name) + QStringLiteral(" | ") +
           node->text(QAccessible::Description) + QStringLiteral(" | ") +
           node->text(QAccessible::Value);
}

QString AccessibleName(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    if (!face)
        return QStringLiteral("<no interface>");
    if (face->role() == QAccessible::ComboBox)
        for (const auto& [label, relation] : face->relations(QAccessible::Label))
            if (label->role() == QAccessible::StaticText)
                return label->text(QAccessible::Name);
    return face->text(QAccessible::Name);
}

// WCAG 2 relative luminance and contrast, written out here from the
// standard rather than taken from the code under test.
double Luminance(const QColor& c) {
    auto linear = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}
double Contrast(const QColor& a, const QColor& b) {
    const double hi = std::max(Luminance(a), Luminance(b));
    const double lo = std::min(Luminance(a), Luminance(b));
    return (hi + 0.05) / (lo + 0.05);
}

// A palette with this window background and light or dark text to match,
// as a desktop theme hands it over.
QPalette Theme(const QColor& window) {
    const bool dark = Luminance(window) < 0.18;
    QPalette palette(dark ? QColor(0xee, 0xee, 0xee) : Qt::black, window);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::Base, dark ? window.darker(120) : Qt::white);
    palette.setColor(QPalette::Text, dark ? QColor(0xee, 0xee, 0xee) : Qt::black);
    palette.setColor(QPalette::WindowText, dark ? QColor(0xee, 0xee, 0xee) : Qt::black);
    palette.setColor(QPalette::ButtonText, dark ? QColor(0xee, 0xee, 0xee) : Qt::black);
    return palette;
}

struct ThemeScope {
    QPalette before = QApplication::palette();
    explicit ThemeScope(const QColor& window) { QApplication::setPalette(Theme(window)); }
    ~ThemeScope() { QApplication::setPalette(before); }
};

QColor TitleColourOn(frmMain& window) {
    return window.findChild<QLabel*>(QStringLiteral("Label5"))
        ->palette()
        .color(QPalette::WindowText);
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

    MessageRecorder messages;

private slots:
    void tabWalksEveryControlAndEachSaysWhatItIs() {
        Window w;
        auto* monitor = w.Get<QPlainTextEdit>("txtMonitor");
        const QString monitorText = monitor->toPlainText();
        // With the port closed, "关闭" and "连续读取" are off and Tab passes them by.
        const QStringList expected{
            "通讯监视",
            "串口",
            "串口波特率",
            "打开串口",
            "自动查找模块",
            "通道1温度",
            "读取通道1温度",
            "通道2温度",
            "读取通道2温度",
            "读取两个通道温度",
            "偏移值清零",
            "设置通道1偏移值",
            "通道1偏移值",
            "读取通道1偏移值",
            "设置通道2偏移值",
            "通道2偏移值",
            "读取通道2偏移值",
            "设置两个通道偏移值",
            "读取两个通道偏移值",
            "传感器类型复位",
            "设置通道1传感器类型",
            "通道1传感器类型",
            "读取通道1传感器类型",
            "设置通道2传感器类型",
            "通道2传感器类型",
            "读取通道2传感器类型",
            "设置两个通道传感器类型",
            "读取两个通道传感器类型",
            "设置站地址",
            "站地址",
            "读取站地址",
            "设置模块波特率",
            "模块波特率",
            "读取模块波特率",
            "模块温度",
            "读取模块温度",
            "连续读取间隔",
            "显示轮询帧",
            "打开温度曲线窗口",
            "打开配置与记录窗口",
            "清空通讯监视",
        };
        QCOMPARE(QApplication::focusWidget(), monitor);
        QStringList heard;
        for (int i = 0; i < expected.size() + 3; ++i) {
            QWidget* focused = QApplication::focusWidget();
            QVERIFY(focused);
            // An editable list hands the focus to its text field.
            if (auto* list = qobject_cast<QComboBox*>(focused->parentWidget()))
                focused = list;
            heard << AccessibleName(focused);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (QApplication::focusWidget() == monitor)
                break;
        }
        QCOMPARE(heard, expected);
        QCOMPARE(monitor->toPlainText(), monitorText); // no tab typed into the log

        // Shift+Tab goes back out of the monitor, to the last control.
        QTest::keyClick(monitor, Qt::Key_Backtab);
        QCOMPARE(AccessibleName(QApplication::focusWidget()), QStringLiteral("清空通讯监视"));
        // The captions on screen are the ones the technicians know.
        QCOMPARE(w.Get<QPushButton>("Command8")->text(), QStringLiteral("读取"));
        QCOMPARE(w.Get<QPushButton>("Command13")->text(), QStringLiteral("设置"));
    }

    // A blind technician hears how each request ended: the frame
    // "通讯状态" tells its live text after a read the module answers and
    // after one it leaves unanswered. (Qt hands the change announcements to
    // an assistive technology only while one listens, which none does here.)
    void linkStatusIsHeard() {
        Window w;
        auto* ports = w.Get<QComboBox>("ComboPort");
        auto* rates = w.Get<QComboBox>("Combt");
        ports->setCurrentIndex(ports->findText(QStringLiteral("COM3")));
        rates->setCurrentIndex(rates->findData(9600));
        QTest::mouseClick(w.Get<QPushButton>("cmdOpenPort"), Qt::LeftButton);
        auto* status = w.Get<QLabel>("lblLinkStatus");

        w.lib.onWrite = [&](int, const QByteArray&) { w.lib.Queue(Framed("00 03 02 01 02")); };
        QTest::mouseClick(w.Get<QPushButton>("Command8"), Qt::LeftButton);
        w.ticks.Run(600);
        QCOMPARE(Heard(w.window.get(), "通讯状态"),
                 QStringLiteral("通讯状态 | %1 | ").arg(status->text()));
        QVERIFY2(status->text().startsWith(QStringLiteral("状态: 正常 ")),
                 qPrintable(status->text()));
        QCOMPARE(Heard(w.window.get(), "通讯计数"),
                 QStringLiteral("通讯计数 | 请求 1  正常 1  无应答 0  错误 0 | "));
        QCOMPARE(Heard(w.window.get(), "通道1温度", QAccessible::EditableText),
                 QStringLiteral("通道1温度 |  | 25.8"));

        w.lib.onWrite = nullptr;
        QTest::mouseClick(w.Get<QPushButton>("Command9"), Qt::LeftButton);
        w.ticks.Run(1000);
        w.window->timerReplyWindow.Fire(); // its reply window has passed
        QCOMPARE(Heard(w.window.get(), "通讯状态"), QStringLiteral("通讯状态 | 状态: 无应答 | "));
        QCOMPARE(Heard(w.window.get(), "通讯计数"),
                 QStringLiteral("通讯计数 | 请求 2  正常 1  无应答 1  错误 0 | "));
        QVERIFY(messages.isEmpty());
    }

    void everyControlHasItsOwnName() {
        Window w;
        QSet<QString> names;
        for (QWidget* widget : w.window->findChildren<QWidget*>()) {
            // A list's text field and its popup speak for the list.
            if (!(widget->focusPolicy() & Qt::TabFocus) || widget->window() != w.window.get() ||
                qobject_cast<QComboBox*>(widget->parentWidget()))
                continue;
            const QString name = AccessibleName(widget);
            QVERIFY2(!name.isEmpty(), widget->metaObject()->className());
            QVERIFY2(!names.contains(name), qPrintable(name));
            names.insert(name);
        }
        QVERIFY(names.size() >= 38);
    }

    void enterPressesTheFocusedButton_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter (keypad)") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void enterPressesTheFocusedButton() {
        QFETCH(int, key);
        Window w;
        // The offset frame's "Reset" fills in zeros; CLR empties the monitor.
        auto* offset = w.Get<QLineEdit>("just1");
        offset->setText(QStringLiteral("5"));
        auto* reset = w.Get<QPushButton>("Command24");
        reset->setFocus(Qt::TabFocusReason);
        QTest::keyClick(reset, Qt::Key(key));
        QTRY_COMPARE(offset->text(), QStringLiteral("0"));

        auto* clear = w.Get<QPushButton>("Command23");
        clear->setFocus(Qt::TabFocusReason);
        QTest::keyClick(clear, Qt::Key(key));
        QTRY_COMPARE(w.Get<QPlainTextEdit>("txtMonitor")->toPlainText(), QStringLiteral(" "));
    }

    void titleStaysBlueAndReadable_data() {
        QTest::addColumn<QColor>("background");
        QTest::newRow("light (Fusion)") << QColor(0xef, 0xef, 0xef);
        QTest::newRow("white") << QColor(Qt::white);
        QTest::newRow("Adwaita-dark") << QColor(0x35, 0x35, 0x35);
        QTest::newRow("Breeze Dark") << QColor(0x20, 0x23, 0x26);
        QTest::newRow("black") << QColor(Qt::black);
        QTest::newRow("dark grey, lighter than pure blue") << QColor(0x55, 0x55, 0x55);
        QTest::newRow("mid grey") << QColor(0x80, 0x80, 0x80);
        QTest::newRow("navy") << QColor(0x10, 0x10, 0x50);
    }
    void titleStaysBlueAndReadable() {
        QFETCH(QColor, background);
        ThemeScope theme(background);
        Window w;
        const QColor actual = w.window->palette().color(w.window->backgroundRole());
        QCOMPARE(actual, background);
        const QColor title = TitleColourOn(*w.window);
        QVERIFY2(Contrast(title, actual) >= 4.5, qPrintable(QStringLiteral("%1 on %2: %3:1")
                                                                .arg(title.name(), actual.name())
                                                                .arg(Contrast(title, actual))));
        QCOMPARE(title.hslHue(), 240);
        QVERIFY(title.blue() > title.red() && title.red() == title.green());
        // The product's ratio agrees with the standard.
        QVERIFY(std::abs(ContrastRatio(title, actual) - Contrast(title, actual)) < 1e-9);
        // Where the original blue reads well it is kept.
        if (Contrast(QColor(0, 0, 255), actual) >= 4.5)
            QCOMPARE(title, QColor(0, 0, 255));
    }

    void titleFollowsAThemeSwitchedWhileOpen() {
        Window w;
        QCOMPARE(TitleColourOn(*w.window), QColor(0, 0, 255));
        {
            ThemeScope dark(QColor(0x35, 0x35, 0x35));
            QTRY_VERIFY(Contrast(TitleColourOn(*w.window), QColor(0x35, 0x35, 0x35)) >= 4.5);
        }
        QTRY_COMPARE(TitleColourOn(*w.window), QColor(0, 0, 255));
    }

    void contrastOfKnownPairs() {
        QCOMPARE(qRound(ContrastRatio(Qt::black, Qt::white) * 100), 2100);
        QCOMPARE(qRound(ContrastRatio(Qt::white, Qt::white) * 100), 100);
        // Pure blue on white, the light desktop's case: 8.59:1.
        QCOMPARE(qRound(ContrastRatio(QColor(0, 0, 255), Qt::white) * 100), 859);
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_Accessibility.moc"
