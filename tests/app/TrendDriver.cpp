// A technician's hands for the README's trend screenshot, loaded into the
// real qx57 as a Qt input plugin (QT_QPA_GENERIC_PLUGINS=qx57trenddriver,
// found under QT_PLUGIN_PATH): once the main window is on screen it presses
// "打开", reads both types, opens the trend window, then reads both channels
// every second and the module temperature every fifth, as a person watching
// a channel settle would (until the tool has a poller of its own).

#include <QApplication>
#include <QGenericPlugin>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QtTest>

namespace {

constexpr int kStepMs = 1000;

class TrendDriver : public QObject {
public:
    TrendDriver() {
        connect(&step_, &QTimer::timeout, this, &TrendDriver::Step);
        step_.start(kStepMs);
    }

private:
    static QWidget* MainWindow() {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qstrcmp(widget->metaObject()->className(), "frmMain") == 0)
                return widget;
        return nullptr;
    }

    static void Click(QWidget* window, const char* name) {
        if (auto* button = window->findChild<QPushButton*>(QLatin1String(name)))
            QTest::mouseClick(button, Qt::LeftButton);
    }

    void Step() {
        QWidget* window = MainWindow();
        if (!window || !window->isVisible() || !window->windowHandle() ||
            !window->windowHandle()->isExposed())
            return;
        switch (steps_++) {
        case 0:
            Click(window, "cmdOpenPort");
            return;
        case 1:
            Click(window, "Command11"); // both types, for the legend
            return;
        case 2:
            QMetaObject::invokeMethod(window, "ShowTrendWindow");
            return;
        default:
            // One request on the line at a time: the module temperature
            // takes the place of a channel read every fifth second.
            Click(window, steps_ % 5 == 0 ? "Command25" : "Command12");
        }
    }

    QTimer step_;
    int steps_ = 0;
};

} // namespace

class TrendDriverPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "TrendDriver.json")
public:
    QObject* create(const QString& key, const QString&) override {
        if (key.compare(QLatin1String("qx57trenddriver"), Qt::CaseInsensitive) != 0)
            return nullptr;
        return new TrendDriver;
    }
};

#include "TrendDriver.moc"
