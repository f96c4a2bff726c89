// qx57(1) keeps up with the window: every caption a technician sees on the
// main window, the trend window, "配置与记录" and the records window is in
// the manual page, and the page says which files the tool writes.
#include "FakeSerialLibrary.h"
#include "MessageRecorder.h"
#include "RecordKeeper.h"
#include "RecordsWindow.h"
#include "VirtualClock.h"
#include "frmMain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The page's words as man shows them: the escapes troff needs undone.
QString PageText() {
    QFile page(QStringLiteral(QX57_MANPAGE));
    if (!page.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(page.readAll());
    text.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    text.replace(QRegularExpression(QStringLiteral("\\\\\\((lq|rq)")), QStringLiteral("\""));
    return text;
}

// The captions of a window's buttons, check boxes and frames.
QStringList Captions(const QWidget& window) {
    QStringList captions;
    for (const auto* button : window.findChildren<QAbstractButton*>())
        captions << button->text();
    for (const auto* frame : window.findChildren<QGroupBox*>())
        captions << frame->title();
    captions.removeAll(QString());
    captions.removeDuplicates();
    return captions;
}

} // namespace

class TestManPage : public QObject {
    Q_OBJECT

    MessageRecorder messages;

private slots:
    void everyCaptionIsInThePage() {
        const QString page = PageText();
        QVERIFY(!page.isEmpty());
        FakeSerialLibrary lib;
        lib.openable = {1};
        VirtualClock ticks;
        frmMain window(lib, ticks, UiTimer::Mode::Manual);
        window.show();
        window.findChild<QPushButton*>(QStringLiteral("cmdTrend"))->click();
        QWidget* trend = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget->windowTitle() == QStringLiteral("温度曲线"))
                trend = widget;
        QVERIFY(trend);
        // A window of the main one: its captions are among the main window's.
        window.ShowCommissioningWindow();
        QVERIFY(window.findChild<QWidget*>(QStringLiteral("CommissioningWindow")));
        QTemporaryDir dir;
        RecordKeeper keeper(QString(), dir.filePath(QStringLiteral("records.sqlite")));
        const RecordsWindow records(keeper);
        const QStringList captions = Captions(window) + Captions(*trend) + Captions(records);
        QVERIFY(captions.size() > 30);
        QStringList missing;
        for (const QString& caption : captions)
            if (!page.contains(caption))
                missing << caption;
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
    }

    void namesTheFilesItWrites() {
        const QString page = PageText();
        const QString files = page.section(QStringLiteral(".SH FILES"), 1).section(".SH ", 0, 0);
        for (const char* file :
             {"qx57.ini", "[Records]", "records.sqlite", "*.csv", "*.png", "*.pdf", "LCK..", "LK."})
            QVERIFY2(files.contains(QLatin1String(file)), file);
        QVERIFY(!page.contains(QStringLiteral("writes no file")));
    }
};

QTEST_MAIN(TestManPage)
#include "tst_ManPage.moc"
