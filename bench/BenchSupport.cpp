/*
 * Implements the benchmark helpers: timing and memory readings, an event-loop wait, a synthetic
 * click, starting the simulator, opening the real window's port on it, and printing result lines.
 * WindowOnSim ties several together: it starts the simulator, points QX57_PORTS at its link,
 * builds the serial library and the window, then opens the port through the panel's own rate box
 * and button. Environment sets variables the application reads, so it is built before the
 * QApplication.
 */
#include "BenchSupport.h"

#include "QtSerialLibrary.h"
#include "SimProcess.h"
#include "StartupRun.h"
#include "TickCounter.h"
#include "cComm.h"
#include "frmMain.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <malloc.h>
#include <sys/resource.h>

namespace bench {

double MsSince(const QElapsedTimer& clock) {
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

double HeapBytes() {
    return static_cast<double>(mallinfo2().uordblks);
}

Environment::Environment() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // config_ is a member, so it already exists here; each Environment gets its own folder,
    // removed when the object goes.
    qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QX57_SIM"))
        qputenv("QX57_SIM", QX57_SIM_BINARY);
}

double Percentile(std::vector<double> samples, double percent) {
    if (samples.empty())
        return std::numeric_limits<double>::quiet_NaN();
    std::sort(samples.begin(), samples.end());
    // Nearest rank: for 5 samples at 95, ceil(4.75) = 5 picks the largest. For 4 samples at 50,
    // ceil(2.0) = 2 picks the second smallest.
    const auto rank =
        static_cast<std::size_t>(std::ceil(percent / 100.0 * static_cast<double>(samples.size())));
    // The clamp lifts a rank of 0 (percent 0) to the smallest sample and caps ranks past the end
    // at the largest.
    return samples[std::clamp<std::size_t>(rank, 1, samples.size()) - 1];
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs, Qt::PreciseTimer);
    // Wakes the loop below at the deadline; otherwise it sleeps until an
    // event comes, so the waiting itself costs no CPU.
    QTimer wake;
    wake.setTimerType(Qt::PreciseTimer);
    wake.setSingleShot(true);
    wake.start(timeoutMs);
    // done() is tested before the deadline, so a condition that holds at expiry still counts as
    // success.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // This blocks until some event arrives; the single-shot wake timer makes sure one comes by
        // the deadline.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void RunEvents(int ms) {
    // The condition never holds, so this always runs the full time and returns false.
    WaitUntil([] { return false; }, ms);
}

void Click(QWidget* widget) {
    const QPointF centre = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(centre);
    QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // After the release no button is still held, so the buttons state is NoButton.
    QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}

QStringList SimArgs(int baud) {
    return {QStringLiteral("--baud"), QString::number(baud), QStringLiteral("--no-drift")};
}

bool StartSim(SimProcess& sim) {
    if (sim.Start())
        return true;
    std::fprintf(stderr, "qx57-sim did not start: %s\n", qPrintable(sim.ErrorString()));
    return false;
}

bool OpenPort(frmMain& window, int baud) {
    auto* rates = window.findChild<QComboBox*>(QStringLiteral("Combt"));
    // A rate the box does not list gives index -1, which leaves the box with no selection.
    rates->setCurrentIndex(rates->findText(QString::number(baud)));
    Click(window.findChild<QPushButton*>(QStringLiteral("cmdOpenPort")));
    // The port state is read right after the click, without running the event loop.
    if (window.oComm() && window.oComm()->PortOpen())
        return true;
    std::fprintf(stderr, "the port did not open at %d baud\n", baud);
    return false;
}

WindowOnSim::WindowOnSim(int baud) : sim_(std::make_unique<SimProcess>(SimArgs(baud))) {
    // On failure, library_ and window_ stay empty and ready_ stays false, so callers check Ready()
    // before Window().
    if (!StartSim(*sim_))
        return;
    // This must be set before PortSource::FromEnvironment reads it on the next line.
    qputenv("QX57_PORTS", sim_->LinkPath().toLocal8Bit()); // COM1
    library_ = std::make_unique<QtSerialLibrary>(PortSource::FromEnvironment());
    window_ = std::make_unique<frmMain>(*library_, DefaultTickCounter());
    window_->show();
    ready_ = OpenPort(*window_, baud);
}

// The window first: it closes the port before the module's side goes.
WindowOnSim::~WindowOnSim() {
    window_.reset();
    sim_.reset();
}

bool StartUntilSplashGone(StartupRun& run, const QString& binary, const QString& portPath,
                          int runNumber) {
    QString error;
    if (run.Start(binary, portPath, &error) &&
        run.WaitForLine(QStringLiteral("hidden frmSplash"), 60000))
        return true;
    std::fprintf(stderr, "run %d failed: %s\n", runNumber, qPrintable(error));
    return false;
}

qint64 MsTo(const StartupRun& run, const char* line) {
    // Times() is read at the position that Lines() gives for the trace line.
    return run.Times()[run.Lines().indexOf(QString::fromLatin1(line))];
}

double LineTimeMs(double bytes, int baud) {
    // Each byte costs 10 bits. For example, 17 bytes at 9600 baud take 17 × 10 × 1000 / 9600 ≈
    // 17.7 ms.
    return bytes * 10 * 1000.0 / baud;
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

Resident ResidentOf(long pid) {
    Resident resident;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return resident;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // simplified() collapses tabs and runs of spaces, so "VmRSS:\t 1234 kB" splits into
        // "VmRSS:", "1234" and "kB". Fields that never appear stay at -1.
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() < 2)
            continue;
        const long kb = words[1].toLong();
        if (words[0] == "VmRSS:")
            resident.totalKb = kb;
        else if (words[0] == "RssAnon:")
            resident.anonKb = kb;
        else if (words[0] == "RssFile:")
            resident.fileKb = kb;
    }
    return resident;
}

void Result(const QString& figure, const QString& value, const QString& reference) {
    std::printf("RESULT\t%s\t%s\t%s\n", figure.toUtf8().constData(), value.toUtf8().constData(),
                reference.toUtf8().constData());
    // The flush sends each line to a reading pipe at once.
    std::fflush(stdout);
}

QString Ms(double ms) {
    // Below 10 ms two decimals are shown, otherwise none: 3.456 gives "3.46 ms" and 123.4 gives
    // "123 ms".
    return QStringLiteral("%1 ms").arg(ms, 0, 'f', ms < 10 ? 2 : 0);
}

} // namespace bench
