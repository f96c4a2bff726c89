#pragma once

#include "MessageRecorder.h"
#include "QtSerialLibrary.h"
#include "SimProcess.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>

class frmMain;

// Long enough for any reply at 9600 baud on a loaded machine: the line time,
// the 100 ms of silence that end a burst, and the 300 ms reply timer.
constexpr int kSettleTimeoutMs = 10000;

// The real window on the real serial layer; COMn is the n-th of `devices`.
// Message boxes are written down instead of shown, so nothing blocks.
class E2eBench {
public:
    explicit E2eBench(const QStringList& devices);
    ~E2eBench();
    E2eBench(const E2eBench&) = delete;
    E2eBench& operator=(const E2eBench&) = delete;

    frmMain& Window() const { return *window_; }
    QLineEdit* Text(const char* name) const;
    QPushButton* Button(const char* name) const;
    QComboBox* List(const char* name) const;
    QString Monitor() const;

    void Click(const char* button);
    // Chooses the port and the rate in the port panel and presses "打开".
    bool Open(const QString& port, int rate);
    // Presses "关闭".
    void Close();

    // Ticks of the reply timer so far; every tick is one fetch of the port.
    int Fetches() const { return fetches_; }
    // Waits until the reply timer has ticked more than `since` times.
    bool WaitForFetch(int since, int timeoutMs = kSettleTimeoutMs) const;

    // Every text the field is given from now on, blanks included.
    void Watch(const char* field);
    QStringList Shown(const char* field) const;

    MessageRecorder messages;

private:
    QtSerialLibrary library_;
    std::unique_ptr<frmMain> window_;
    int fetches_ = 0;
    std::map<QString, QStringList> shown_;
};

// The virtual module on COM1 with the window open on it.
class ModuleBench {
public:
    explicit ModuleBench(int moduleRate);

    // Starts the module and the window and opens COM1 at `openRate`.
    bool Start(int openRate);
    QString Error() const { return error_; }

    SimProcess& Sim() { return sim_; }
    E2eBench& Bench() { return *bench_; }

    // Switches the module's faults, or records why it could not.
    bool Faults(const QString& words);

    // Clicks a button, waits for the module's line tagged `simTag` ("应答"
    // for an answer, "忽略" for a frame it would not answer) and, after an
    // answer, for the tool to fetch it. The fields then show whatever the
    // tool made of the reply.
    bool Request(const char* button, const QString& simTag = QStringLiteral("应答"));
    // The module's output lines so far; a mark for AwaitAnswers.
    int Mark() const { return static_cast<int>(sim_.OutputLines().size()); }
    // Waits for `count` answers after the mark, then for the tool's fetch
    // of the last one.
    bool AwaitAnswers(int fromLine, int count);
    // Clicks a read button and waits until `field` shows `expected`.
    bool ReadsBack(const char* button, const char* field, const QString& expected);

private:
    bool WaitForSim(const QString& tag, int fromLine, int count);

    SimProcess sim_;
    std::unique_ptr<E2eBench> bench_;
    QString error_;
};

// The memory the test process holds, in kB: its resident set (VmRSS of
// /proc/self/status). Under AddressSanitizer, whose quarantine keeps freed
// blocks resident for a while, the heap still allocated instead.
qint64 HeldMemoryKb();
