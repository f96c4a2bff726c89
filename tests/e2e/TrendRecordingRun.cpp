// The tool recording continuous reading into a file, for a test to kill at
// any moment: the real window and serial layer on the virtual module at the
// given link, its trend window recording into the given file. It says on
// standard output, as each happens:
//   reading <series 0..2> <ms since the epoch> <tenths>   (a reading the trend took)
//   rows <n>                                              (n rows written so far)
// and runs until it is killed.
//   TrendRecordingRun LINK FILE
#include "E2eBench.h"
#include "TrendLink.h"
#include "TrendWindow.h"
#include "frmMain.h"

#include <QApplication>
#include <QCheckBox>
#include <array>
#include <cstdio>

namespace {

void Say(const QByteArray& line) {
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout); // before the next reading can be written
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fputs("usage: TrendRecordingRun LINK FILE\n", stderr);
        return 2;
    }
    E2eBench bench({QString::fromLocal8Bit(argv[1])});
    if (!bench.Open(QStringLiteral("COM1"), 9600)) {
        std::fputs("COM1 did not open\n", stderr);
        return 1;
    }
    frmMain& window = bench.Window();
    TrendLink& trend = window.Trend();

    // Each reading as the trend takes it, before the recording sees it.
    std::array<qint64, kTrendSeriesCount> seen{};
    QObject::connect(&trend.Model(), &TrendModel::Changed, [&] {
        for (const TrendSeries s : kAllTrendSeries) {
            const ReadingSeries& series = trend.Model().Series(s);
            qint64& count = seen[static_cast<std::size_t>(SeriesIndex(s))];
            if (series.Size() + series.Dropped() == count)
                continue;
            count = series.Size() + series.Dropped();
            const TrendPoint last = series.Last();
            Say(QByteArray("reading ") + QByteArray::number(SeriesIndex(s)) + ' ' +
                QByteArray::number(last.timeMs) + ' ' + QByteArray::number(last.tenths));
        }
    });
    QObject::connect(&trend.Recorder(), &TrendRecorder::Changed,
                     [&] { Say("rows " + QByteArray::number(trend.Recorder().Rows())); });

    window.ShowTrendWindow();
    const QString file = QString::fromLocal8Bit(argv[2]);
    trend.Window()->SetFileChooser([file](QWidget*, const QString&, const QString&, const QString&,
                                          QFileDialog::Options) { return file; });
    trend.Window()->findChild<QPushButton*>(QStringLiteral("record"))->click();
    if (trend.Recorder().CurrentState() == TrendRecorder::State::Off) {
        std::fputs("the recording did not start\n", stderr);
        return 1;
    }
    window.findChild<QCheckBox*>(QStringLiteral("chkPoll"))->setChecked(true); // 连续读取, 1 s
    return app.exec();
}
