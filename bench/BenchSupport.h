#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

class QWidget;
class SimProcess;
class StartupRun;
class QtSerialLibrary;
class frmMain;

// Helpers shared by the benchmarks that drive the real window and serial
// layer. Every figure a benchmark wants in bench/run's table goes out as one
// line: "RESULT<TAB>figure<TAB>value<TAB>reference".
namespace bench {

// Before the QApplication: the offscreen platform unless one is chosen, a
// private settings folder (the port panel stores its positions there) and
// the simulator this build made, unless QX57_SIM names another.
class Environment {
public:
    Environment();

private:
    QTemporaryDir config_;
};

// Nearest-rank percentile (0..100) of the samples; NaN when there are none.
double Percentile(std::vector<double> samples, double percent);
inline double Median(std::vector<double> samples) {
    return Percentile(std::move(samples), 50);
}

// Milliseconds since the clock was started, to the nanosecond it keeps.
double MsSince(const QElapsedTimer& clock);
// Bytes of heap in use now (glibc's count).
double HeapBytes();

// Runs the event loop until done() holds; false after timeoutMs.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs);
// Runs the event loop for ms milliseconds.
void RunEvents(int ms);

// A person's click: mouse press and release at the widget's centre.
void Click(QWidget* widget);

// The simulator's options for a module at `baud` that holds its values
// still, so every read gives the same answer.
QStringList SimArgs(int baud);
// Starts the simulator; prints why and returns false when it cannot.
bool StartSim(SimProcess& sim);
// The real window on the machine's serial layer with COM1 on a virtual
// module at `baud`, shown, and its port opened at that rate with "打开".
// The port map is built once per process: make one of these per process.
class WindowOnSim {
public:
    explicit WindowOnSim(int baud);
    ~WindowOnSim();
    // False when the simulator did not start or the port did not open.
    bool Ready() const { return ready_; }
    frmMain& Window() { return *window_; }

private:
    std::unique_ptr<SimProcess> sim_;
    std::unique_ptr<QtSerialLibrary> library_; // outlives the window
    std::unique_ptr<frmMain> window_;
    bool ready_ = false;
};

// Chooses `baud` in the port panel and presses "打开"; false if the port
// did not open.
bool OpenPort(frmMain& window, int baud);

// Starts the real qx57 at `binary` with COM1 on `portPath` and waits until
// the splash has handed over to the main window; prints why and returns
// false when it cannot. `runNumber` names the run in that message.
bool StartUntilSplashGone(StartupRun& run, const QString& binary, const QString& portPath,
                          int runNumber);
// Milliseconds from qx57's start to the arrival of its trace line `line`.
qint64 MsTo(const StartupRun& run, const char* line);

// Milliseconds on the wire for `bytes` at `baud`: start, 8 data, stop bits.
double LineTimeMs(double bytes, int baud);

// User plus system CPU time of this process, in seconds.
double CpuSeconds();

// Resident memory of a process from /proc/PID/status, in KiB; -1 if unreadable.
struct Resident {
    long totalKb = -1; // VmRSS
    long anonKb = -1;  // RssAnon: heap and other private memory
    long fileKb = -1;  // RssFile: mapped files (libraries, fonts)
};
Resident ResidentOf(long pid);

void Result(const QString& figure, const QString& value, const QString& reference);
QString Ms(double ms);

} // namespace bench
