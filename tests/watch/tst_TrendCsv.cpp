// The trend's CSV record as a spreadsheet program reads it, and a save that
// fails. Runs with TZ=Europe/Berlin, so local time crosses a summer-time change.
#include "TestFiles.h"
#include "TrendCsv.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Text without an offset parses as local time under the TZ the tests run with, so a row prints the
// same clock text back.
qint64 Local(const char* text) {
    return QDateTime::fromString(QLatin1String(text), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

// Why a save failed; empty when it was saved.
QString Saved(const TrendModel& model, const QString& path) {
    const TrendCsv::SaveResult result = TrendCsv::Save(model.Readings(), path);
    // The prefix makes a failing QCOMPARE show the reason next to the expected empty string.
    return result.end == TrendCsv::End::Done ? QString() : QStringLiteral("failed: ") + result.why;
}

} // namespace

class TestTrendCsv : public QObject {
    Q_OBJECT
private slots:
    void cellsAndRows() {
        using Cells = TrendCsv::RowCells;
        // Cells are tenths of a degree: 258 prints 25.8, and -15 prints -1.5 with the sign before
        // the leading zero.
        QCOMPARE(TrendCsv::Cell(std::int16_t(258)), QStringLiteral("25.8"));
        QCOMPARE(TrendCsv::Cell(std::int16_t(-15)), QStringLiteral("-1.5"));
        // -2048 prints as 错误, and an empty optional prints as an empty cell rather than 0.
        QCOMPARE(TrendCsv::Cell(std::int16_t(-2048)), QStringLiteral("错误"));
        QCOMPARE(TrendCsv::Cell(std::nullopt), QString());
        // A row is the local time with milliseconds, then the channel 1, channel 2 and module
        // cells; an empty last cell still leaves its comma.
        QCOMPARE(TrendCsv::Row(Local("2026-12-13T23:05:01.250"),
                               Cells{std::int16_t(253), kSensorBreak, std::nullopt}),
                 QStringLiteral("2026-12-13T23:05:01.250,25.3,错误,"));
        // 7 ms prints as .007, and a reading of 0 prints 0, unlike an empty cell.
        QCOMPARE(TrendCsv::Row(Local("2026-07-01T00:00:00.007"),
                               Cells{std::nullopt, std::nullopt, std::int16_t(0)}),
                 QStringLiteral("2026-07-01T00:00:00.007,,,0"));
    }

    void localTimeAcrossTheSummerTimeChange() {
        // Every 7.3 s through the night the clocks go back (2026-10-25,
        // 03:00 CEST -> 02:00 CET) and once around the epoch.
        const qint64 start = Local("2026-10-25T01:30:00.000");
        // Steps of 7333 ms over three hours from 01:30 land on varied seconds and milliseconds,
        // through the hour from 02:00 to 03:00 that occurs twice; Qt's own formatting of the same
        // instant is the reference.
        for (qint64 t = start; t < start + 3 * 3'600'000; t += 7'333)
            QCOMPARE(TrendCsv::LocalTimeText(t), QDateTime::fromMSecsSinceEpoch(t).toString(
                                                     QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")));
        // These times lie at and before the epoch, where the reference prints -1 ms as .999 of the
        // second before rather than as a negative fraction.
        for (const qint64 t : {qint64(-1), qint64(0), qint64(-60'001)})
            QCOMPARE(TrendCsv::LocalTimeText(t), QDateTime::fromMSecsSinceEpoch(t).toString(
                                                     QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")));
    }

    void fileHasBomHeaderAndOneRowPerMoment() {
        TrendModel model;
        const qint64 t = Local("2026-12-13T10:00:00.000");
        // A read of both channels, then the module temperature, then a
        // manual read of channel 2 with an open sensor.
        model.Add(TrendSeries::Ch1, t, 253);
        // Readings of different series at the same moment share one row, so these two make up the
        // first row.
        model.Add(TrendSeries::Ch2, t, 268);
        // The module reading 480 ms later gets a row of its own with empty channel cells; the
        // break 2345 ms in later shows 错误 in the channel 2 cell of its own row.
        model.Add(TrendSeries::Module, t + 480, 315);
        model.Add(TrendSeries::Ch1, t + 1000, 254);
        model.Add(TrendSeries::Ch2, t + 1000, 267);
        model.Add(TrendSeries::Ch2, t + 2345, kSensorBreak);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("温度.csv"));
        QCOMPARE(Saved(model, path), QString());
        // The file opens with the UTF-8 byte-order mark EF BB BF and then the header, and every
        // line ends in CRLF.
        QCOMPARE(ReadFile(path, "<unreadable>"),
                 QByteArray("\xEF\xBB\xBF") +
                     QStringLiteral("时间,通道1(℃),通道2(℃),模块温度(℃)\r\n"
                                    "2026-12-13T10:00:00.000,25.3,26.8,\r\n"
                                    "2026-12-13T10:00:00.480,,,31.5\r\n"
                                    "2026-12-13T10:00:01.000,25.4,26.7,\r\n"
                                    "2026-12-13T10:00:02.345,,错误,\r\n")
                         .toUtf8());
    }

    void aWeekOfReadingsIsWrittenWhole() {
        // Large enough to go out in many pieces: every row arrives, in order.
        TrendModel model;
        const qint64 t = Local("2026-12-13T10:00:00.000");
        // 50000 readings a second apart, plus a module reading 500 ms after every fifth one, give
        // 60000 distinct moments and so 60000 rows.
        const int readings = 50'000;
        for (int i = 0; i < readings; ++i) {
            model.Add(TrendSeries::Ch1, t + i * 1000LL, static_cast<std::int16_t>(i % 3000));
            if (i % 5 == 0)
                model.Add(TrendSeries::Module, t + i * 1000LL + 500, 300);
        }
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("long.csv"));
        QCOMPARE(Saved(model, path), QString());
        const QList<QByteArray> lines = ReadFile(path, "<unreadable>").split('\n');
        // Splitting on \n leaves an empty piece after the final CRLF: 1 header + 50000 + 10000 + 1
        // = 60002.
        QCOMPARE(lines.size(), 1 + readings + readings / 5 + 1);
        // The second-to-last piece is the last row, channel 1 at i = 49999 with 49999 % 3000 =
        // 1999 tenths, still ending in the \r the split left.
        QCOMPARE(lines.at(lines.size() - 2),
                 (TrendCsv::Row(t + (readings - 1) * 1000LL,
                                {std::int16_t((readings - 1) % 3000), std::nullopt, std::nullopt}) +
                  QStringLiteral("\r"))
                     .toUtf8());
    }

    // Cancelled halfway, with and without an older file under the name:
    // that file stays as it was, and nothing else is left, no temporary.
    void cancelledSaveLeavesNoFileAndNoTemporary_data() {
        QTest::addColumn<QByteArray>("older");
        QTest::newRow("new file") << QByteArray();
        QTest::newRow("older file") << QByteArray("older record\r\n");
    }
    void cancelledSaveLeavesNoFileAndNoTemporary() {
        QFETCH(QByteArray, older);
        TrendModel model;
        for (int i = 0; i < 50'000; ++i)
            model.Add(TrendSeries::Ch1, i * 1000LL, static_cast<std::int16_t>(i % 3000));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("half.csv"));
        if (!older.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(older) == older.size());
        }
        std::vector<qint64> told;
        const TrendCsv::SaveResult result =
            TrendCsv::Save(model.Readings(), path, [&told](qint64 written, qint64 total) {
                told.push_back(written);
                // Returning false asks the save to stop, which here happens at the first report of
                // 25000 or more written out of 50000.
                return written < total / 2;
            });
        QCOMPARE(result.end, TrendCsv::End::Cancelled);
        // At least three reports, the last one at or past half but short of all, and in rising
        // order.
        QVERIFY(told.size() > 2 && told.back() >= 25'000 && told.back() < 50'000);
        QVERIFY(std::is_sorted(told.begin(), told.end()));
        // Listing hidden entries as well means a leftover temporary would show; only the older
        // file, where one was made, may remain.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 older.isEmpty() ? QStringList() : QStringList{QStringLiteral("half.csv")});
        if (!older.isEmpty())
            QCOMPARE(ReadFile(path), older);

        // Left to run, it tells the whole at the end.
        QCOMPARE(TrendCsv::Save(model.Readings(), path,
                                [&told](qint64 written, qint64) {
                                    told.push_back(written);
                                    return true;
                                })
                     .end,
                 TrendCsv::End::Done);
        // Left to run, the final report gives the full count of 50000.
        QCOMPARE(told.back(), 50'000);
    }

    void failedSaveLeavesNothingUnderTheName() {
        TrendModel model;
        model.Add(TrendSeries::Ch1, 0, 1);
        QTemporaryDir dir;
        const QString path = UnwritablePath(dir, QStringLiteral("趋势.csv"));
        QVERIFY(!path.isEmpty());
        // The save reports a failure, and no file appears under the chosen name.
        QVERIFY(!Saved(model, path).isEmpty());
        QVERIFY(!QFile::exists(path));

        // An existing file keeps its old content until the new one is whole.
        const QString existing = dir.filePath(QStringLiteral("old.csv"));
        QFile old(existing);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        QCOMPARE(Saved(model, existing), QString());
        QVERIFY(ReadFile(existing, "<unreadable>").startsWith("\xEF\xBB\xBF"));
        // A leftover temporary from the second save, hidden or not, would raise this count above
        // 2.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }
};

QTEST_MAIN(TestTrendCsv)
#include "tst_TrendCsv.moc"
