// Auto-find through the real window and the real serial layer, against the
// virtual module on pseudo-terminals.
#include "DetectRig.h"
#include "FrameCodec.h"
#include "MessageRecorder.h"
#include "PtyPair.h"
#include "QtSerialLibrary.h"
#include "SimProcess.h"
#include "TickCounter.h"
#include "cComm.h"
#include "frmMain.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Upper bound for Search's wait; a hung search returns what it wrote so far, and the comparison
// fails.
constexpr int kSearchTimeoutMs = 120000;
// The rates in the order each port's trials use them.
const QList<int> kRates = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 56000, 57600, 115200};

// The window on the given COM map, with its message boxes written down.
struct Bench {
    // The position of a device in the list gives its COM number: the second device is found as
    // COM2.
    explicit Bench(const QStringList& devices) : library(PortMap(devices)) {
        window = std::make_unique<frmMain>(library, DefaultTickCounter());
        window->show();
    }
    // Resetting here destroys the window before the message recorder, which as the last-declared
    // member would otherwise be destroyed first.
    ~Bench() { window.reset(); }

    template <class W> W* Find(const char* name) const {
        return window->findChild<W*>(QLatin1String(name));
    }
    QString Monitor() const { return Find<QPlainTextEdit>("txtMonitor")->toPlainText(); }

    // Clicks auto-find and waits until its button is enabled again; returns
    // the monitor lines the search wrote.
    QStringList Search() {
        // Length in characters before the click, so only text this search adds is split into
        // lines.
        const qsizetype before = Monitor().size();
        QPushButton* button = Find<QPushButton>("Command1");
        QTest::mouseClick(button, Qt::LeftButton);
        // A button still enabled means no search started; the marker line makes the caller's
        // comparison fail.
        if (button->isEnabled())
            return {QStringLiteral("auto-find did not start")};
        QDeadlineTimer deadline(kSearchTimeoutMs);
        while (!button->isEnabled() && !deadline.hasExpired())
            QTest::qWait(20);
        QStringList lines = Monitor().mid(before).split(u'\n');
        // Splitting on a trailing newline leaves empty strings, which are dropped.
        lines.removeAll(QString());
        return lines;
    }

    QtSerialLibrary library;
    std::unique_ptr<frmMain> window;
    MessageRecorder messages;
};

} // namespace

class tst_AutoFindE2E : public QObject {
    Q_OBJECT
private slots:
    void moduleOnCom2_isFoundSelectedAndThenOpened();
    void moduleAtAnySupportedRate_isFoundAtThatRate_data();
    void moduleAtAnySupportedRate_isFoundAtThatRate();
    void nothingAttached_sixteenTrialsAndButtonBack();
};

void tst_AutoFindE2E::moduleOnCom2_isFoundSelectedAndThenOpened() {
    PtyPair silent;
    QVERIFY(silent.IsValid());
    SimProcess sim({"--baud", "9600", "--no-drift"});
    QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
    Bench bench({silent.SlavePath(), sim.LinkPath()});
    // Both combos start at index 0 so the later checks show the search changed them.
    bench.Find<QComboBox>("ComboPort")->setCurrentIndex(0);
    bench.Find<QComboBox>("Combt")->setCurrentIndex(0);

    const QStringList lines = bench.Search();
    QStringList expected =
        Timeouts(1, {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 56000, 57600, 115200});
    expected << Timeouts(2, {300, 600, 1200, 2400, 4800});
    // The expectation stops at the received header; the hex line after it is checked only by its
    // prefix and its CRC.
    expected << QStringLiteral("开始检测: COM-2, 波特率 = 9600") << QStringLiteral("收到: ");
    QCOMPARE(lines.mid(0, expected.size()), expected);
    // Skips the hex line at index expected.size() and compares the last two lines.
    QCOMPARE(lines.mid(expected.size() + 1),
             QStringList({"完成检测: COM-2, 波特率 = 9600, 通讯正常", "检测完成!"}));
    const QString answer = lines.value(expected.size());
    QVERIFY2(answer.startsWith("    00 03 0A "), qPrintable(answer));
    const auto bytes = GetByteArrForHexString(answer, QStringLiteral(" "));
    QVERIFY(bytes && CheckCRC(*bytes, static_cast<int>(bytes->size())));

    QCOMPARE(bench.Find<QComboBox>("ComboPort")->currentText(), QStringLiteral("COM2"));
    QCOMPARE(bench.Find<QComboBox>("Combt")->currentText(), QStringLiteral("9600"));
    // The search leaves the port closed; it only selects.
    QVERIFY(!bench.window->oComm()->PortOpen());

    // "打开" opens what the search selected, and the module answers there.
    QTest::mouseClick(bench.Find<QPushButton>("cmdOpenPort"), Qt::LeftButton);
    QVERIFY(bench.window->oComm()->PortOpen());
    // After opening, Command8 must fill CH1 within five seconds, with no message box recorded.
    QTest::mouseClick(bench.Find<QPushButton>("Command8"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(bench.Find<QLineEdit>("CH1")->text(), QStringLiteral("25.3"), 5000);
    QVERIFY(bench.messages.isEmpty());
}

void tst_AutoFindE2E::moduleAtAnySupportedRate_isFoundAtThatRate_data() {
    QTest::addColumn<int>("rate");
    // 56000 included: the port layer sets it as a custom rate, and the
    // virtual module reads it back as the number it is.
    for (int rate : kRates)
        QTest::addRow("%d", rate) << rate;
}

void tst_AutoFindE2E::moduleAtAnySupportedRate_isFoundAtThatRate() {
    QFETCH(int, rate);
    SimProcess sim({"--baud", QString::number(rate), "--no-drift"});
    QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
    Bench bench({sim.LinkPath()});

    const QStringList lines = bench.Search();
    // One timeout pair per rate before the module's rate; indexOf gives how many rates come first.
    const QStringList expected = Timeouts(1, kRates.mid(0, kRates.indexOf(rate)));
    QCOMPARE(lines.mid(0, expected.size()), expected);
    // Filtering on "COM-" keeps only the start and end lines, leaving out the received lines.
    QCOMPARE(lines.mid(expected.size()).filter("COM-"),
             QStringList({QStringLiteral("开始检测: COM-1, 波特率 = %1").arg(rate),
                          QStringLiteral("完成检测: COM-1, 波特率 = %1, 通讯正常").arg(rate)}));
    QCOMPARE(lines.last(), QStringLiteral("检测完成!"));
    QCOMPARE(bench.Find<QComboBox>("ComboPort")->currentText(), QStringLiteral("COM1"));
    QCOMPARE(bench.Find<QComboBox>("Combt")->currentText(), QString::number(rate));
}

void tst_AutoFindE2E::nothingAttached_sixteenTrialsAndButtonBack() {
    Bench bench({});
    // An empty map leaves the combo with no entries, and the search selects none (index -1).
    QCOMPARE(bench.Find<QComboBox>("ComboPort")->count(), 0);

    QStringList expected;
    for (int port = 1; port <= 16; ++port)
        expected << Timeouts(port, {300});
    expected << QStringLiteral("检测完成!");
    QCOMPARE(bench.Search(), expected);
    QVERIFY(bench.Find<QPushButton>("Command1")->isEnabled());
    QCOMPARE(bench.Find<QComboBox>("ComboPort")->currentIndex(), -1);
}

QTEST_MAIN(tst_AutoFindE2E)
#include "tst_AutoFindE2E.moc"
