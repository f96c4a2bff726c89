// A hand for the real qx57 where no outside program can click: a Qt input
// plugin (QT_QPA_GENERIC_PLUGINS=qx57readdriver, found under QT_PLUGIN_PATH)
// that, once the main window is on screen, clicks "打开" and then the station
// address's "读取" as a technician would, and reports what the field shows
// in the logging category qx57.readdriver, beside the window trace: "read
// fhGPRSaddr=7", or "read failed" with the monitor's text. Another read
// button and its field are named by QX57_READDRIVER_READ, e.g. "Command8:CH1"
// for channel 1.

#include <QApplication>
#include <QGenericPlugin>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QtTest>

namespace {

Q_LOGGING_CATEGORY(lcReadDriver, "qx57.readdriver", QtInfoMsg)

constexpr int kStepMs = 100;
// From the main window on screen to the answer: far more than a reply takes.
constexpr int kGiveUpSteps = 100;

void Report(const QString& line) {
    qCDebug(lcReadDriver).noquote() << line;
}

class ReadDriver : public QObject {
public:
    ReadDriver() {
        connect(&step_, &QTimer::timeout, this, &ReadDriver::Step);
        step_.start(kStepMs);
    }

private:
    QWidget* MainWindow() const {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qstrcmp(widget->metaObject()->className(), "frmMain") == 0)
                return widget;
        return nullptr;
    }

    void Step() {
        QWidget* window = MainWindow();
        if (!window || !window->isVisible() || !window->windowHandle() ||
            !window->windowHandle()->isExposed())
            return;
        auto* field = window->findChild<QLineEdit*>(field_);
        if (!clicked_) {
            clicked_ = true;
            Click(window, QStringLiteral("cmdOpenPort"));
            Click(window, button_);
            return;
        }
        if (field && !field->text().trimmed().isEmpty()) {
            step_.stop();
            Report(QStringLiteral("read %1=%2").arg(field_, field->text()));
        } else if (++waited_ == kGiveUpSteps) {
            step_.stop();
            const auto* monitor = window->findChild<QPlainTextEdit*>(QStringLiteral("txtMonitor"));
            Report(QStringLiteral("read failed: ") +
                   (monitor ? monitor->toPlainText().replace(u'\n', u'|') : QString()));
        }
    }

    static void Click(QWidget* window, const QString& name) {
        if (auto* button = window->findChild<QPushButton*>(name))
            QTest::mouseClick(button, Qt::LeftButton);
    }

    const QStringList read_ =
        qEnvironmentVariable("QX57_READDRIVER_READ", QStringLiteral("Command20:fhGPRSaddr"))
            .split(u':');
    const QString button_ = read_.value(0);
    const QString field_ = read_.value(1);
    QTimer step_;
    bool clicked_ = false;
    int waited_ = 0;
};

} // namespace

class ReadDriverPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "ReadDriver.json")
public:
    QObject* create(const QString& key, const QString&) override {
        if (key.compare(QLatin1String("qx57readdriver"), Qt::CaseInsensitive) != 0)
            return nullptr;
        return new ReadDriver;
    }
};

#include "ReadDriver.moc"
