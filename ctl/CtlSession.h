#pragma once

#include "CommissioningJob.h"
#include "CommissioningRecord.h"
#include "CtlOptions.h"
#include "FieldValues.h"
#include "LineEngine.h"
#include "Output.h"
#include "Setting.h"

#include <QJsonArray>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class RecordStore;
class SerialLibrary;
class UiTimer;
class cComm;

// Writes a record's one-page report as a PDF file; "" or why it failed.
// Given by the program, which alone links Qt Gui for it.
using ReportWriter = std::function<QString(const CommissioningRecord&, const QString& path)>;

// One run of qx57ctl: the port it chose, the line to the module and the
// commands. Each command returns the exit status (ExitCode).
class CtlSession {
public:
    CtlSession(const CtlOptions& options, const Output& output, ReportWriter writeReport);
    ~CtlSession();

    int Run();

private:
    int Read(const QString& what);
    int Set(const QString& what, const QString& value);
    int Find();
    int Apply(const QString& profile);
    int Watch();
    int Ports();
    // check types | short CH | polarity CH
    int Check(const QStringList& args);
    int CheckTypes();
    int CheckWiring(bool shortCheck, int channel);

    // The range check of each channel whose temperature is among `values`,
    // against its set type (read when not among them): "ch1_range" and its
    // key for a script, the range text beside the temperature for a person.
    struct ChannelRanges {
        std::vector<std::pair<QString, QJsonValue>> keys;
        std::map<Field, QString> texts;
    };
    ChannelRanges CheckChannelRanges(const std::vector<FieldUpdate>& values);
    int Records();
    int Report(const QString& identity);

    // Why an option given does not belong to the command, or "".
    QString MisplacedOption() const;

    // Picks the port from --port or the one port present; 0 or an exit status.
    int ChoosePort();
    // Opens the chosen port at `rate`; 0, or the port error (told unless quiet).
    int OpenLine(int rate, bool quiet = false);
    // One read request; the values, or nullopt with `exit` set and the
    // failure told.
    std::optional<std::vector<FieldUpdate>> ReadRequestValues(RequestCode code, int& exit);
    // A write; 0, or the failure told and its exit status.
    int Write(const ModbusRequest& request, const QString& label);
    // One request and its answer on the line engine, traced when asked.
    LineAnswer Exchange(const ModbusRequest& request);
    // Follows the module to the rate it just confirmed (LineEngine::FollowRate);
    // 0, or told and its exit status: refused when it still answers at the old one.
    int FollowRate(int newRate);
    // False, told, when a new rate is one the port cannot follow the module to.
    bool PortCanFollow(const Setting& setting) const;
    // Tells why an exchange brought no answer and gives the exit status.
    int Failed(const LineAnswer& answer);
    // Where the module is reached, for messages: "COM1 (/dev/ttyUSB0), 9600".
    QString Where() const;

    // apply: one commissioning job on the open line (module `number` of
    // --each, 0 for one), stopped between writes by a signal.
    JobResult RunJob(int number, const std::vector<Setting>& settings);
    int ExitOf(const JobResult& result) const;
    // Why the job stopped short, on stderr.
    void TellFailure(const JobResult& result);
    int ApplyEach(const std::vector<Setting>& settings);
    // --each: waits until the module answers (present) or stops answering.
    enum class BenchWait { Changed, Enter, Stop };
    BenchWait WaitForModule(bool present);
    bool ModuleAnswers();
    void ReportModule(int number, const JobResult& result, const QJsonValue& record);

    // The record store --store names, opened once; 0 or kUsage, told.
    int OpenStore();
    // The commissioning record of module `number` (0: apply without --each);
    // none with --no-record, or for a module that was not read.
    std::optional<CommissioningRecord> RecordFor(int number, const JobResult& result) const;
    // Stores it, telling what went wrong on stderr; false when it was not
    // stored at all.
    bool StoreRecord(int number, const std::optional<CommissioningRecord>& record);

    const CtlOptions& options_;
    const Output& out_;
    ReportWriter writeReport_;
    std::unique_ptr<RecordStore> store_;
    std::unique_ptr<SerialLibrary> library_;
    int port_ = 0;
    QString portName_;
    std::unique_ptr<UiTimer> silence_;
    std::unique_ptr<cComm> port_line_;
    std::unique_ptr<LineEngine> line_;
    int rate_ = 0; // the rate the line is open at
};
