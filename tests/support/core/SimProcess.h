#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The virtual module for end-to-end tests: runs the qx57-sim binary named by
// the environment variable QX57_SIM, with its link, control file and output
// in a private temporary folder.
//
//   SimProcess sim({"--baud", "19200", "--no-drift"});
//   QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
//   qputenv("QX57_PORTS", sim.LinkPath().toLocal8Bit()); // COM1
//   ...
//   QVERIFY2(sim.SetFaults("silent"), qPrintable(sim.ErrorString()));
//
// The destructor stops the process (SIGTERM, then SIGKILL as a last resort).
class SimProcess {
public:
    // Options after --link and --control, e.g. {"--station", "7"}.
    explicit SimProcess(QStringList args = {});
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Starts the binary and waits, at most timeoutMs, for its link to appear.
    bool Start(int timeoutMs = 10000);
    // SIGTERM and wait; SIGKILL if it does not end. Safe to call twice.
    void Stop();
    bool IsRunning() const;
    qint64 ProcessId() const;
    // Exit code once the process has ended.
    int ExitCode() const;

    // The path to open as the module's serial port.
    QString LinkPath() const;
    QString ControlPath() const;

    // Replaces the faults in force with `text` (the control file format of
    // qx57-sim --help, e.g. "silent", "delay=300 open-sensor=2", "" for none),
    // signals SIGUSR1 and waits until the simulator reports that it applied
    // this very text. False on timeout or when a word was not understood.
    bool SetFaults(const QString& text, int timeoutMs = 5000);

    // The simulator's output so far, one entry per line (stderr included).
    QStringList OutputLines() const;
    // Waits until a line from index `fromLine` on contains `text`; returns
    // its index, or -1 on timeout.
    int WaitForLine(const QString& text, int timeoutMs = 5000, int fromLine = 0) const;
    // Waits until the link exists (present) or is gone (!present).
    bool WaitForLink(bool present, int timeoutMs = 5000) const;

    QString ErrorString() const { return error_; }

private:
    QStringList args_;
    QTemporaryDir dir_;
    mutable QProcess process_;
    QString error_;
};
