#pragma once

#include "Faults.h"
#include "LineLog.h"
#include "ModuleModel.h"
#include "PtyLink.h"
#include "RtuFrameParser.h"
#include "SimOptions.h"

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <random>

// The virtual module on its line: hears bytes on the pty, answers at the
// module's own rate with real line timing, and follows the control file.
class SimRunner {
public:
    SimRunner(const SimConfig& config, LineLog& log);

    // Serves until RequestStop(); removes the link before it returns.
    // Returns the process exit code.
    int Run();

    // Async-signal-safe, for SIGINT/SIGTERM and SIGUSR1.
    static void RequestStop();
    static void RequestReload();

private:
    void ServeOnce();
    void HearBytes();
    void AdapterEcho(const ByteArray& bytes, std::optional<int> lineRate);
    void Handle(const RtuFrameParser::Heard& heard);
    void Respond(const ByteArray& request, std::int64_t firstByteUs);
    // The fault refuse-write: a write that touches its register.
    bool WriteRefused(const ByteArray& request) const;
    bool Transmit(const ByteArray& bytes, std::int64_t byteUs);
    void WriteNow(const std::uint8_t* data, std::size_t count);
    void Flood();
    void ReadControl(bool force);
    void ApplyFaults(const FaultSet& next);
    bool PauseUntil(std::int64_t deadlineUs);
    ByteArray RandomBytes(std::size_t count);
    std::int64_t ByteTimeUs() const;

    SimConfig config_;
    LineLog& log_;
    ModuleModel model_;
    PtyLink link_;
    RtuFrameParser parser_;
    FaultSet faults_;
    bool controlRead_ = false;
    QByteArray controlContent_;
    std::int64_t nextControlPollUs_ = 0;
    std::int64_t floodDoneUs_ = 0; // line time up to which flood bytes went out
    std::minstd_rand rng_;
};
