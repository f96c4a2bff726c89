#pragma once

#include "CtlOptions.h"
#include "FieldValues.h"
#include "LineEngine.h"
#include "Output.h"
#include "Setting.h"

#include <QJsonArray>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class SerialLibrary;
class UiTimer;
class cComm;

// One run of qx57ctl: the port it chose, the line to the module and the
// commands. Each command returns the exit status (ExitCode).
class CtlSession {
public:
    CtlSession(const CtlOptions& options, const Output& output);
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

    // apply: writes, reads back, compares; shared by one module and --each.
    struct ApplyResult {
        int exit = 0;
        std::vector<FieldUpdate> values; // everything read back
        QStringList mismatches;          // one line each, for a person
        QJsonArray mismatchObjects;      // the same for a script
        // Set when the writes stopped short: what went out and what did not.
        std::vector<Field> written;
        std::vector<Field> notWritten;
    };
    ApplyResult ApplyOnce(const std::vector<Setting>& settings);
    int ApplyEach(const std::vector<Setting>& settings);
    // --each: waits until the module answers (present) or stops answering.
    enum class BenchWait { Changed, Enter, Stop };
    BenchWait WaitForModule(bool present);
    bool ModuleAnswers();
    void ReportModule(int number, const ApplyResult& result);

    const CtlOptions& options_;
    const Output& out_;
    std::unique_ptr<SerialLibrary> library_;
    int port_ = 0;
    QString portName_;
    std::unique_ptr<UiTimer> silence_;
    std::unique_ptr<cComm> port_line_;
    std::unique_ptr<LineEngine> line_;
    int rate_ = 0; // the rate the line is open at
};
