// The trend window on the real tool: the real window and serial layer
// against the virtual module with its temperatures drifting, readings going
// the way every reply goes, then the CSV of the run read back, and a save
// that cannot be written.
#include "E2eBench.h"
#include "MessageRecorder.h"
#include "TestFiles.h"
#include "TrendLink.h"
#include "TrendPlot.h"
#include "TrendWindow.h"
#include "frmMain.h"

#include <QDateTime>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// What the fields showed after one reply: channel 1, channel 2, module.
using Shown = std::array<QString, 3>;

QStringList CsvLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return {QStringLiteral("<no BOM>")};
    QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// "保存数据…", and the wait until the save (on a thread of its own) has ended.
void SaveData(TrendWindow& trend) {
    auto* button = trend.findChild<QPushButton*>(QStringLiteral("saveData"));
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(button->isEnabled());
}

} // namespace

class tst_TrendE2E : public QObject {
    Q_OBJECT
private slots:
    void aShortRunRecordedAndSaved();
};

void tst_TrendE2E::aShortRunRecordedAndSaved() {
    ModuleBench m(9600);
    QVERIFY2(m.Start(9600), qPrintable(m.Error()));
    QVERIFY2(m.Faults(QStringLiteral("drift")), qPrintable(m.Error()));
    E2eBench& bench = m.Bench();
    frmMain& window = bench.Window();

    window.ShowTrendWindow();
    TrendWindow* trend = window.Trend().Window();
    QVERIFY(trend && trend->isVisible());
    window.ShowTrendWindow();
    QCOMPARE(window.Trend().Window(), trend);

    // The types first, so the legend names them.
    QVERIFY2(m.Request("Command11"), qPrintable(m.Error()));
    QCOMPARE(window.Trend().Model().LegendName(TrendSeries::Ch1), QStringLiteral("通道1 (K型)"));

    std::vector<Shown> rows;
    for (int i = 0; i < 6; ++i) {
        if (i == 4)
            QVERIFY2(m.Faults(QStringLiteral("drift open-sensor=2")), qPrintable(m.Error()));
        QVERIFY2(m.Request("Command12"), qPrintable(m.Error())); // 读取所有
        rows.push_back({bench.Text("CH1")->text(), bench.Text("CH2")->text(), QString()});
        if (i % 2 == 0) {
            QVERIFY2(m.Request("Command25"), qPrintable(m.Error())); // 模块温度
            rows.push_back({QString(), QString(), bench.Text("NtcTemp")->text()});
        }
    }
    QCOMPARE(rows.back()[1], QStringLiteral("错误"));
    QVERIFY(!rows.front()[0].trimmed().isEmpty());
    QCOMPARE(window.Trend().Model().Series(TrendSeries::Ch1).Size(), 6);
    QCOMPARE(window.Trend().Model().Series(TrendSeries::Module).Size(), 3);

    QTemporaryDir dir;
    QString chosen;
    trend->SetFileChooser([&chosen](QWidget*, const QString&, const QString&, const QString&,
                                    QFileDialog::Options) { return chosen; });
    chosen = dir.filePath(QStringLiteral("run.csv"));
    SaveData(*trend);
    const QStringList lines = CsvLines(chosen);
    QCOMPARE(lines.value(0), QStringLiteral("时间,通道1(℃),通道2(℃),模块温度(℃)"));
    QCOMPARE(lines.size(), 1 + static_cast<int>(rows.size()));
    QDateTime previous;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const QStringList cells = lines[static_cast<int>(i) + 1].split(u',');
        QCOMPARE(cells.size(), 4);
        const QDateTime time =
            QDateTime::fromString(cells[0], QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
        QVERIFY2(time.isValid(), qPrintable(cells[0]));
        QVERIFY(!previous.isValid() || time > previous);
        QVERIFY(qAbs(time.secsTo(QDateTime::currentDateTime())) < 120);
        previous = time;
        QCOMPARE((Shown{cells[1], cells[2], cells[3]}), rows[i]);
    }

    // A save that cannot be written: a clear message, and no file.
    chosen = UnwritablePath(dir, QStringLiteral("run.csv"));
    QVERIFY(!chosen.isEmpty());
    SaveData(*trend);
    QCOMPARE(bench.messages.size(), 1);
    QVERIFY(bench.messages.first().text.startsWith(QStringLiteral("保存数据失败")));
    QVERIFY(!QFile::exists(chosen));
}

QTEST_MAIN(tst_TrendE2E)
#include "tst_TrendE2E.moc"
