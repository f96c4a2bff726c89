// The trend window "温度曲线" as a technician uses it, offscreen: readings
// arrive as the main window's decoded replies, the technician picks a span,
// pauses, clears, hovers and saves; a save that cannot be written says so.
#include "Encodings.h"
#include "FileSizeLimit.h"
#include "MessageRecorder.h"
#include "TestFiles.h"
#include "TrendCsv.h"
#include "TrendLink.h"
#include "TrendPlot.h"
#include "TrendWindow.h"
#include "WindowDriver.h"

#include <QAccessible>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

constexpr qint64 kT0 = 1'800'000'000'000;

// The main window's side: a window to own the trend, and a clock the test sets.
struct Rig {
    QWidget owner;
    qint64 now = kT0;
    TrendLink link{owner, [this] { return now; }};
    MessageRecorder messages;
    QString chosenPath; // what the save dialog answers
    QStringList asked;  // the captions it was opened with
    QList<QFileDialog::Options> askedOptions;

    Rig() {
        link.ShowWindow();
        Window().SetFileChooser([this](QWidget*, const QString& caption, const QString&,
                                       const QString&, QFileDialog::Options options) {
            asked << caption;
            askedOptions << options;
            return chosenPath;
        });
        Window().resize(860, 600);
        QVERIFY(QTest::qWaitForWindowExposed(&Window()));
    }

    TrendWindow& Window() { return *link.Window(); }
    template <class W> W* Get(const char* name) { return WindowDriver::Find<W>(Window(), name); }
    void Click(const char* name) { QTest::mouseClick(Get<QPushButton>(name), Qt::LeftButton); }
    // Clicks a save button and waits until that save has ended: "保存数据…"
    // writes on a thread of its own and shows a progress bar meanwhile.
    void Save(const char* name) {
        Click(name);
        QTRY_VERIFY_WITH_TIMEOUT(Get<QPushButton>("saveData")->isEnabled(), 60'000);
        QVERIFY(Get<QProgressBar>("saveProgress")->isHidden());
    }

    // A temperature as a test writes it: "25.8", or "错误" for an open sensor.
    static FieldUpdate Reading(Field field, const QString& text) {
        return {field, text == kErrorText ? int(RegisterMap::kTemperatureError)
                                          : qRound(text.toDouble() * 10)};
    }

    // A reply of "读取所有" (both channels), `seconds` after the last.
    void ReadBoth(const QString& ch1, const QString& ch2, qint64 afterMs = 1000) {
        now += afterMs;
        link.TakeReadings(
            {Reading(Field::Ch1Temperature, ch1), Reading(Field::Ch2Temperature, ch2)});
    }
    void ReadModule(const QString& text) {
        link.TakeReadings({Reading(Field::ModuleTemperature, text)});
    }

    QString Cell(TrendSeries series, int column) {
        QApplication::processEvents(); // the table refreshes once per burst
        const QTableWidgetItem* item =
            Get<QTableWidget>("statistics")->item(SeriesIndex(series), column);
        return item ? item->text() : QStringLiteral("<none>");
    }
    QStringList Row(TrendSeries series) {
        QStringList cells;
        for (int column = 0; column < 6; ++column)
            cells << Cell(series, column);
        return cells;
    }
    QString RowName(TrendSeries series) {
        return Get<QTableWidget>("statistics")->verticalHeaderItem(SeriesIndex(series))->text();
    }
    QImage Picture() { return Window().Plot()->Image(); }

    // `days` of readings at one a second before now, straight into the trend.
    void Fill(int days) {
        for (qint64 s = 0; s < days * 86'400LL; ++s) {
            const qint64 t = now + s * 1000;
            link.Model().Add(TrendSeries::Ch1, t, static_cast<std::int16_t>(200 + s % 100));
            link.Model().Add(TrendSeries::Ch2, t, s % 600 < 5 ? kSensorBreak : 300);
        }
        now += days * 86'400'000LL;
    }

    // Continuous reading at 1 s for `seconds`, each reply painted as it
    // comes: both channels every second, the module every fifth.
    void ReadContinuously(int seconds) {
        for (int s = 0; s < seconds; ++s) {
            ReadBoth(DecimalText(250 + s % 7), QStringLiteral("26.5"));
            if (s % 5 == 0)
                ReadModule(QStringLiteral("31.5"));
            QApplication::processEvents(); // the statistics refresh
            QApplication::processEvents(); // and the paint it asks for
        }
    }
};

// Bytes of heap in use (glibc's count; a sanitizer's allocator keeps its
// own, and other systems' C libraries keep none: then 0).
qint64 HeapInUse() {
#ifdef __GLIBC__
    const struct mallinfo2 heap = mallinfo2();
    return static_cast<qint64>(heap.uordblks + heap.hblkhd); // small blocks and mapped ones
#else
    return 0;
#endif
}

} // namespace

class TestTrendWindow : public QObject {
    Q_OBJECT
private slots:
    void opensOnceAndComesToTheFront() {
        Rig rig;
        TrendWindow* first = rig.link.Window();
        QCOMPARE(first->windowTitle(), QStringLiteral("温度曲线"));
        QVERIFY(first->isWindow() && !first->isModal());
        first->showMinimized();
        rig.link.ShowWindow();
        QCOMPARE(rig.link.Window(), first);
        QVERIFY(first->isVisible() && !first->isMinimized());
        QCOMPARE(rig.owner.findChildren<TrendWindow*>().size(), 1);
        first->close();
        rig.link.ShowWindow();
        QVERIFY(first->isVisible());
        QCOMPARE(rig.link.Window(), first);
    }

    void statisticsOfTheVisibleSpanAndStable() {
        Rig rig;
        QCOMPARE(rig.Row(TrendSeries::Ch1), (QStringList{"—", "—", "—", "—", "—", ""}));
        // Channel 1 warms up 2 ℃ in the first minute of ten, then holds;
        // channel 2 wobbles by 0.3 ℃ all along.
        for (int s = 0; s < 600; ++s)
            rig.ReadBoth(DecimalText(s < 60 ? 230 + s / 3 : 250),
                         s % 2 ? QStringLiteral("30.3") : QStringLiteral("30"));
        rig.now += 10;
        rig.ReadModule(QStringLiteral("31.5"));
        rig.Get<QComboBox>("span")->setCurrentIndex(int(TrendSpan::Everything));
        const double ch1Mean = (60 * 230 + 3 * (19 * 20 / 2) + 540 * 250) / 600.0 / 10;
        QCOMPARE(rig.Row(TrendSeries::Ch1),
                 (QStringList{"25", "23", "25", QString::number(ch1Mean, 'f', 2), "2", "稳定"}));
        QCOMPARE(rig.Row(TrendSeries::Ch2),
                 (QStringList{"30.3", "30", "30.3", "30.15", "0.3", "未稳定"}));
        QCOMPARE(rig.Row(TrendSeries::Module),
                 (QStringList{"31.5", "31.5", "31.5", "31.50", "0", "未稳定"}));

        // The last minute alone: channel 1 flat at 25.
        rig.Get<QComboBox>("span")->setCurrentIndex(int(TrendSpan::Minutes1));
        QCOMPARE(rig.Row(TrendSeries::Ch1), (QStringList{"25", "25", "25", "25.00", "0", "稳定"}));

        rig.ReadBoth(QStringLiteral("错误"), QStringLiteral("30"));
        QCOMPARE(rig.Row(TrendSeries::Ch1),
                 (QStringList{"错误", "25", "25", "25.00", "0", "未稳定"}));

        rig.link.TakeReadings({{Field::Ch1Type, 1}, {Field::Ch2Type, 6}});
        QCOMPARE(rig.RowName(TrendSeries::Ch1), QStringLiteral("通道1 (J型)"));
        QCOMPARE(rig.RowName(TrendSeries::Ch2), QStringLiteral("通道2 (B型)"));
    }

    void pauseFreezesThePictureWhileReadingsArrive() {
        Rig rig;
        for (int s = 0; s < 30; ++s)
            rig.ReadBoth(QString::number(20 + s), QStringLiteral("30"));
        rig.Click("pause");
        const QImage frozen = rig.Picture();
        const QString current = rig.Cell(TrendSeries::Ch1, 0);
        for (int s = 0; s < 5; ++s)
            rig.ReadBoth(QStringLiteral("99"), QStringLiteral("1"));
        QCOMPARE(rig.Picture(), frozen);
        QCOMPARE(rig.Cell(TrendSeries::Ch1, 0), current);
        QCOMPARE(rig.link.Model().Series(TrendSeries::Ch1).Size(), 35);

        rig.Click("pause");
        QVERIFY(rig.Picture() != frozen);
        QCOMPARE(rig.Cell(TrendSeries::Ch1, 0), QStringLiteral("99"));
    }

    void clearStartsAnew() {
        Rig rig;
        const QImage empty = rig.Picture();
        rig.ReadBoth(QStringLiteral("25"), QStringLiteral("26"));
        QVERIFY(rig.Picture() != empty);
        rig.Click("clear");
        QVERIFY(rig.link.Model().IsEmpty());
        QCOMPARE(rig.Cell(TrendSeries::Ch2, 0), QStringLiteral("—"));
        QCOMPARE(rig.Picture(), empty);
    }

    void breakIsAGapWithAMarkerNeverANumber() {
        Rig rig;
        rig.Get<QComboBox>("span")->setCurrentIndex(int(TrendSpan::Minutes1));
        // 60 s of channel 2 only: 25 ℃, a break from 20 s to 29 s, 25 ℃ again,
        // and 35 ℃ at the very start to keep 25 ℃ off the plot's edge.
        rig.link.TakeReadings({{Field::Ch2Temperature, 350}});
        for (int s = 1; s <= 60; ++s) {
            rig.now += 1000;
            const bool open = s >= 20 && s < 30;
            rig.link.TakeReadings(
                {{Field::Ch2Temperature, open ? int(RegisterMap::kTemperatureError) : 250}});
        }
        TrendPlot* plot = rig.Window().Plot();
        const QImage image = rig.Picture();
        const QColor ink = TrendPlot::SeriesColor(TrendSeries::Ch2);
        auto inkAt = [&](int x, int y) {
            for (int dy = -1; dy <= 1; ++dy)
                if (image.pixelColor(x, y + dy) == ink)
                    return true;
            return false;
        };
        // Find the row of 25 ℃ at 10 s, then walk it across the break.
        const auto xAt = [&](double seconds) {
            const int left = 56, right = plot->width() - 12; // the plot area's margins
            return left + static_cast<int>((right - left) * seconds / 60.0);
        };
        int row = -1;
        for (int y = 30; y < image.height() - 30 && row < 0; ++y)
            if (image.pixelColor(xAt(10), y) == ink)
                row = y;
        QVERIFY(row > 0);
        QVERIFY(inkAt(xAt(15), row));
        QVERIFY(!inkAt(xAt(24), row)); // the gap
        QVERIFY(!inkAt(xAt(27), row));
        QVERIFY(inkAt(xAt(45), row));
        // One marker where the curve stops: a cross, with ink off the row.
        const auto crossAt = [&](int fromX, int toX) {
            for (int x = fromX; x <= toX; ++x)
                for (const int dy : {-4, -3, -2, 3, 4, 5})
                    if (image.pixelColor(x, row + dy) == ink)
                        return true;
            return false;
        };
        QVERIFY(crossAt(xAt(19), xAt(21)));
        QVERIFY(!crossAt(xAt(22), xAt(29)));
        // Nothing of the break is drawn as a value: no ink far below the row.
        bool below = false;
        for (int y = row + 12; y < image.height() - 24 && !below; ++y)
            for (int x = xAt(1); x < xAt(59) && !below; ++x)
                below = image.pixelColor(x, y) == ink;
        QVERIFY(!below);
        QCOMPARE(rig.link.Model().Series(TrendSeries::Ch2).Size(), 61);
    }

    // Where a channel reads outside its type's working range the plot is
    // shaded and the hover says so; the curve itself is drawn as read.
    void readingsOutsideTheRangeAreShaded() {
        Rig rig;
        rig.Get<QComboBox>("span")->setCurrentIndex(int(TrendSpan::Minutes1));
        rig.link.TakeReadings({{Field::Ch1Type, 6}}); // B: 600~1700 ℃
        for (int s = 0; s < 60; ++s)
            rig.ReadBoth(s < 30 ? QStringLiteral("25") : QStringLiteral("800"),
                         QStringLiteral("26.5"));
        TrendPlot* plot = rig.Window().Plot();
        const QImage image = rig.Picture();
        const int left = 56, right = plot->width() - 12, top = 26, bottom = plot->height() - 24;
        // Channel 1's blue, thinned on white: neither white nor the grey grid.
        const auto tintedRows = [&](double seconds) {
            const int x = left + static_cast<int>((right - left) * seconds / 60.0);
            int rows = 0;
            for (int y = top + 2; y < bottom - 2; ++y) {
                const QColor c = image.pixelColor(x, y);
                rows += c.blue() - c.red() > 20 && c.red() > 150;
            }
            return rows;
        };
        const int height = bottom - top - 4;
        QVERIFY2(tintedRows(10) > height * 3 / 4, qPrintable(QString::number(tintedRows(10))));
        QVERIFY2(tintedRows(45) < 5, qPrintable(QString::number(tintedRows(45))));
        const QString early = plot->TextAt(left + (right - left) / 6);
        QVERIFY2(early.contains(QStringLiteral("通道1: 25 ℃  超出B型工作范围 (600~1700℃)")),
                 qPrintable(early));
        QVERIFY(early.contains(QStringLiteral("通道2: 26.5 ℃\n"))); // no type, no range
        QVERIFY(plot->TextAt(right - 2).contains(QStringLiteral("通道1: 800 ℃\n")));
    }

    void hoverTellsTimeAndValues() {
        Rig rig;
        rig.Get<QComboBox>("span")->setCurrentIndex(int(TrendSpan::Minutes1));
        for (int s = 0; s < 60; ++s)
            rig.ReadBoth(s < 30 ? QStringLiteral("25.3") : QStringLiteral("错误"),
                         QStringLiteral("-1.5"));
        TrendPlot* plot = rig.Window().Plot();
        const QString early = plot->TextAt(56 + (plot->width() - 68) / 4);
        QVERIFY2(early.contains(QStringLiteral("通道1: 25.3 ℃")), qPrintable(early));
        QVERIFY(early.contains(QStringLiteral("通道2: -1.5 ℃")));
        QVERIFY(early.contains(QStringLiteral("模块温度: —")));
        QVERIFY(early.contains(QDateTime::fromMSecsSinceEpoch(kT0).toString("yyyy-MM-dd")));
        const QString late = plot->TextAt(plot->width() - 14);
        QVERIFY2(late.contains(QStringLiteral("通道1: 错误")), qPrintable(late));
        QCOMPARE(plot->TextAt(10), QString()); // over the axis labels
        // The pointer over the plot shows the same text as a tooltip.
        QTest::mouseMove(plot, QPoint(plot->width() / 2, plot->height() / 2));
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), plot->TextAt(plot->width() / 2));
    }

    void savesDataAndPicture() {
        Rig rig;
        QTemporaryDir dir;
        rig.ReadBoth(QStringLiteral("25.3"), QStringLiteral("错误"));
        rig.ReadModule(QStringLiteral("31.5"));
        rig.chosenPath = dir.filePath(QStringLiteral("记录")); // no suffix typed
        rig.Save("saveData");
        const QString csv = rig.chosenPath + QStringLiteral(".csv");
        const QList<QByteArray> lines = ReadFile(csv).split('\n');
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].startsWith("\xEF\xBB\xBF" + QStringLiteral("时间,").toUtf8()));
        QVERIFY(lines[1].endsWith(QStringLiteral(",25.3,错误,31.5\r").toUtf8()));
        QVERIFY(rig.Get<QLabel>("status")->text().contains(QStringLiteral("记录.csv")));

        rig.chosenPath = dir.filePath(QStringLiteral("曲线.png"));
        rig.Click("savePicture");
        const QImage png(rig.chosenPath, "PNG");
        QCOMPARE(png.size(), rig.Window().Plot()->size());
        QCOMPARE(rig.asked, (QStringList{QStringLiteral("保存数据"), QStringLiteral("保存图片")}));

        rig.chosenPath.clear(); // cancelled
        rig.Click("saveData");
        QVERIFY(rig.messages.isEmpty());
    }

    // Each repaint once cached a new picture of the statistics' row headers
    // that nothing asked for again: megabytes while the cache filled, then
    // its names, about a kilobyte a reading, for as long as the tool ran.
    void memoryGrowsOnlyByTheReadingsKept() {
        Rig rig;
        rig.ReadContinuously(120); // fonts, glyphs and a "稳定" state seen once
        const qint64 before = HeapInUse();
        if (const std::vector<char> probe(1 << 20, 1); HeapInUse() - before < (1 << 20))
            QSKIP("the heap count does not see this allocator");
        rig.ReadContinuously(600);
        // 1320 readings of ten bytes each, in blocks: well under 64 bytes each.
        const qint64 grown = HeapInUse() - before;
        QVERIFY2(grown < 1320 * 64, qPrintable(QStringLiteral("%1 bytes").arg(grown)));
    }

    // The save writes the readings as they stood at the click, on a thread
    // of its own: the window takes readings and shows progress meanwhile.
    void savedDataIsTheReadingsAtTheClickWhileReadingGoesOn() {
        Rig rig;
        rig.Fill(1);
        QBuffer expected;
        expected.open(QIODevice::WriteOnly);
        QCOMPARE(TrendCsv::Write(rig.link.Model().Readings(), expected), TrendCsv::End::Done);
        QTemporaryDir dir;
        rig.chosenPath = dir.filePath(QStringLiteral("day.csv"));
        auto* progress = rig.Get<QProgressBar>("saveProgress");
        QList<int> shown;
        connect(progress, &QProgressBar::valueChanged, this, [&shown](int v) { shown << v; });
        rig.Click("saveData");
        QVERIFY(progress->isVisible() && !rig.Get<QPushButton>("saveData")->isEnabled());
        while (!rig.Get<QPushButton>("saveData")->isEnabled()) {
            rig.ReadBoth(QStringLiteral("99.9"), QStringLiteral("99.9"));
            QTest::qWait(5);
        }
        QVERIFY(progress->isHidden());
        QVERIFY2(std::any_of(shown.begin(), shown.end(), [](int v) { return v > 0 && v < 100; }),
                 qPrintable(QStringLiteral("%1 values shown").arg(shown.size())));
        QVERIFY(ReadFile(rig.chosenPath) == expected.data()); // not QCOMPARE: 3 MB
        QVERIFY(rig.Get<QLabel>("status")->text().contains(QStringLiteral("数据已保存")));
        QVERIFY(rig.messages.isEmpty());
    }

    void cancelledSaveLeavesNoFileAndNoTemporary() {
        Rig rig;
        rig.Fill(7);
        QTemporaryDir dir;
        rig.chosenPath = dir.filePath(QStringLiteral("week.csv"));
        rig.Click("saveData");
        auto* progress = rig.Get<QProgressBar>("saveProgress");
        QTRY_VERIFY(progress->value() > 0);
        QVERIFY(progress->value() < 100);
        rig.Click("cancelSave");
        QTRY_VERIFY(rig.Get<QPushButton>("saveData")->isEnabled());
        QVERIFY(progress->isHidden() && rig.Get<QPushButton>("cancelSave")->isHidden());
        QVERIFY2(rig.Get<QLabel>("status")->text().startsWith(QStringLiteral("已取消保存")),
                 qPrintable(rig.Get<QLabel>("status")->text()));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        QVERIFY(rig.messages.isEmpty());
    }

    // While continuous reading runs every reply is a row in the file at
    // once; the recording waits while it stops, goes on while the window is
    // closed, and ends with the button.
    void recordingWritesEachReplyAsItComes() {
        Rig rig;
        QTemporaryDir dir;
        rig.chosenPath = dir.filePath(QStringLiteral("记录"));
        const QString path = rig.chosenPath + QStringLiteral(".csv");
        auto* record = rig.Get<QPushButton>("record");
        auto* status = rig.Get<QLabel>("recordStatus");
        QCOMPARE(record->text(), QStringLiteral("记录到文件…"));
        rig.Click("record");
        // The file is continued, never replaced: no question about that.
        QCOMPARE(rig.asked, QStringList{QStringLiteral("记录到文件")});
        QVERIFY(rig.askedOptions.first().testFlag(QFileDialog::DontConfirmOverwrite));
        QCOMPARE(record->text(), QStringLiteral("停止记录"));
        QVERIFY2(status->text().contains(QStringLiteral("等待连续读取")),
                 qPrintable(status->text()));
        rig.ReadBoth(QStringLiteral("1"), QStringLiteral("1")); // not continuous: not recorded

        rig.link.SetContinuousReading(true);
        rig.ReadBoth(QStringLiteral("25.3"), QStringLiteral("错误"));
        rig.now += 480;
        rig.ReadModule(QStringLiteral("31.5"));
        const qint64 moduleAt = rig.now;
        QCOMPARE(status->text(),
                 QStringLiteral("正在记录到 %1: 已记录 2 行").arg(QDir::toNativeSeparators(path)));
        rig.Window().close();
        rig.ReadBoth(QStringLiteral("25.4"), QStringLiteral("26"));
        rig.link.SetContinuousReading(false); // port closed: the recording waits
        rig.ReadBoth(QStringLiteral("2"), QStringLiteral("2"));
        rig.link.ShowWindow();
        QVERIFY(status->text().contains(QStringLiteral("等待连续读取, 已记录 3 行")));

        const QList<QByteArray> lines = ReadFile(path).split('\n');
        QCOMPARE(lines.size(), 5);
        QVERIFY(lines[1].endsWith(QStringLiteral(",25.3,错误,\r").toUtf8()));
        QCOMPARE(lines[2],
                 (TrendCsv::Row(moduleAt, {std::nullopt, std::nullopt, std::int16_t(315)}) +
                  QStringLiteral("\r"))
                     .toUtf8());
        QVERIFY(lines[3].endsWith(",25.4,26,\r"));
        QCOMPARE(lines[4], QByteArray());

        rig.Click("record");
        QCOMPARE(record->text(), QStringLiteral("记录到文件…"));
        QVERIFY2(status->text().startsWith(QStringLiteral("记录已结束")),
                 qPrintable(status->text()));
        rig.link.SetContinuousReading(true);
        rig.ReadBoth(QStringLiteral("3"), QStringLiteral("3"));
        QCOMPARE(ReadFile(path).count('\n'), 4);
        QVERIFY(rig.messages.isEmpty());
    }

    void recordingThatCannotStartOrGoOnSaysSo() {
        Rig rig;
        QTemporaryDir dir;
        // Someone else's file under the chosen name: refused, left as it was.
        rig.chosenPath = dir.filePath(QStringLiteral("other.csv"));
        QFile other(rig.chosenPath);
        QVERIFY(other.open(QIODevice::WriteOnly) && other.write("x,y\r\n") == 5);
        other.close();
        rig.Click("record");
        QCOMPARE(rig.messages.size(), 1);
        QVERIFY2(rig.messages.first().text.startsWith(QStringLiteral("记录到文件失败, 文件未改动")),
                 qPrintable(rig.messages.first().text));
        QCOMPARE(ReadFile(rig.chosenPath), QByteArray("x,y\r\n"));
        QCOMPARE(rig.Get<QPushButton>("record")->text(), QStringLiteral("记录到文件…"));

        // The disk fills after two rows: the third is not half written.
        if (!FileSizeLimit::Possible())
            QSKIP("no file size limit to fill the disk with here");
        rig.chosenPath = dir.filePath(QStringLiteral("full.csv"));
        rig.Click("record");
        rig.link.SetContinuousReading(true);
        rig.ReadBoth(QStringLiteral("25.3"), QStringLiteral("26"));
        rig.ReadBoth(QStringLiteral("25.4"), QStringLiteral("26"));
        const QByteArray twoRows = ReadFile(rig.chosenPath);
        {
            const FileSizeLimit full(twoRows.size() + 10);
            rig.ReadBoth(QStringLiteral("25.5"), QStringLiteral("26"));
        }
        QCOMPARE(rig.messages.size(), 2);
        const QString said = rig.messages.last().text;
        QVERIFY2(said.startsWith(QStringLiteral("记录到文件失败, 记录已停止")), qPrintable(said));
        QVERIFY(said.contains(QStringLiteral("原因: 文件超出允许的大小")));
        QVERIFY(said.contains(QStringLiteral("此前记录的 2 行完好")));
        QCOMPARE(ReadFile(rig.chosenPath), twoRows);
        QCOMPARE(rig.Get<QPushButton>("record")->text(), QStringLiteral("记录到文件…"));
        QVERIFY(rig.Get<QLabel>("recordStatus")->text().startsWith(QStringLiteral("记录已中止")));
    }

    // The line's name says what it is; a screen reader reads its text,
    // which changes, as its description.
    void recordingStatusReachesAScreenReader() {
        Rig rig;
        QTemporaryDir dir;
        rig.chosenPath = dir.filePath(QStringLiteral("r.csv"));
        rig.Click("record");
        rig.link.SetContinuousReading(true);
        auto* status = rig.Get<QLabel>("recordStatus");
        QVERIFY(status->text().startsWith(QStringLiteral("正在记录")));
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(status);
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("记录状态"));
        QCOMPARE(face->text(QAccessible::Description), status->text());
    }

    void failedSaveSaysSoAndWritesNothing_data() {
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<QString>("name");
        QTest::newRow("保存数据") << QByteArray("saveData") << QStringLiteral("t.csv");
        QTest::newRow("保存图片") << QByteArray("savePicture") << QStringLiteral("t.png");
    }
    void failedSaveSaysSoAndWritesNothing() {
        QFETCH(QByteArray, button);
        QFETCH(QString, name);
        Rig rig;
        QTemporaryDir dir;
        rig.ReadBoth(QStringLiteral("25.3"), QStringLiteral("26"));
        rig.chosenPath = UnwritablePath(dir, name);
        QVERIFY(!rig.chosenPath.isEmpty());
        rig.Save(button.constData());
        QCOMPARE(rig.messages.size(), 1);
        const ShownMessage& shown = rig.messages.first();
        QVERIFY2(shown.text.startsWith(QTest::currentDataTag() + QStringLiteral("失败")),
                 qPrintable(shown.text));
        // The path as the system writes it (backslashes on Windows).
        QVERIFY(shown.text.contains(QDir::toNativeSeparators(rig.chosenPath)));
        QCOMPARE(shown.icon, MsgIcon::Critical);
        QVERIFY(!QFile::exists(rig.chosenPath));
        QVERIFY(rig.Get<QLabel>("status")->text().isEmpty());
    }
};

QTEST_MAIN(TestTrendWindow)
#include "tst_TrendWindow.moc"
