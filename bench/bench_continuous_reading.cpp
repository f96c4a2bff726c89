// Continuous reading at 1 s on the real window and serial layer against the
// virtual module at 9600 baud, for N seconds (default 600): the interval
// between successive reads of both channels and the reads that got no value.
//   bench_continuous_reading [seconds]
//
// A read of both channels blanks CH2 as it goes out and fills it when its
// answer has been checked, so CH2's texts mark both ends of every read.

#include "BenchSupport.h"
#include "frmMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kBaud = 9600;

} // namespace

int main(int argc, char* argv[]) {
    bench::Environment environment;
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 600;

    bench::WindowOnSim setup(kBaud);
    if (!setup.Ready())
        return 1;
    frmMain& window = setup.Window();
    auto* ch2 = window.findChild<QLineEdit*>(QStringLiteral("CH2"));
    auto* toggle = window.findChild<QCheckBox*>(QStringLiteral("chkPoll"));

    QElapsedTimer clock;
    clock.start();
    std::vector<double> sentMs;
    int answered = 0;
    int unanswered = 0; // a read that went out while the one before had no value yet
    bool waiting = false;
    QObject::connect(ch2, &QLineEdit::textChanged, [&](const QString& text) {
        const double now = bench::MsSince(clock);
        if (text.trimmed().isEmpty()) {
            if (waiting)
                ++unanswered;
            sentMs.push_back(now);
            waiting = true;
        } else if (waiting) {
            ++answered;
            waiting = false;
        }
    });

    bench::Click(toggle);
    bench::RunEvents(seconds * 1000);
    bench::Click(toggle);
    bench::RunEvents(1000);

    std::vector<double> intervals;
    for (std::size_t i = 1; i < sentMs.size(); ++i)
        intervals.push_back(sentMs[i] - sentMs[i - 1]);
    const int expected = seconds + 1; // one at the start, then one a second
    const int missed = std::max(0, expected - static_cast<int>(sentMs.size())) + unanswered;
    const double median = bench::Median(intervals);
    std::printf("%d s at %d baud: %zu reads of both channels (%d expected), %d answered, "
                "%d went out unanswered\n",
                seconds, kBaud, sentMs.size(), expected, answered, unanswered);
    std::printf("interval median %.1f ms, p5 %.1f ms, p95 %.1f ms, min %.1f ms, max %.1f ms\n",
                median, bench::Percentile(intervals, 5), bench::Percentile(intervals, 95),
                intervals.empty() ? NAN : *std::min_element(intervals.begin(), intervals.end()),
                intervals.empty() ? NAN : *std::max_element(intervals.begin(), intervals.end()));
    bench::Result(QStringLiteral("Continuous reading at 1 s, interval median"), bench::Ms(median),
                  QStringLiteral("1000 ms +- 50 ms"));
    bench::Result(QStringLiteral("Continuous reading at 1 s, reads missed"),
                  QString::number(missed), QStringLiteral("0"));
    return intervals.empty() || missed > 0 ? 1 : 0;
}
