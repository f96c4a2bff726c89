#pragma once

#include "BenchWords.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

// Faults the virtual module can be told to show. The same words serve the
// --fault start-up option and the control file; see FaultSyntaxHelp().
struct FaultSet {
    bool silent = false;       // hears frames, neither acts on them nor answers
    bool badCrc = false;       // acts, answers with a corrupted CRC
    bool garbage = false;      // random bytes before and after each answer
    bool echo = false;         // sends the request back instead of acting on it
    bool adapterEcho = false;  // the line's adapter hands back all it hears, at any rate
    bool missWrite = false;    // hears writes (06, 10), neither acts on them nor answers
    bool badConfirm = false;   // carries out writes, their confirmation's CRC corrupted
    bool wrongConfirm = false; // carries out writes, confirms another value than was sent
    bool keepRate = false; // confirms and stores a new baud code, but its line keeps the old rate
    bool flood = false;    // random bytes at the line rate, no answers
    std::optional<int> floodBytesPerSecond; // flood at this pace instead, as a virtual line can
    bool unplug = false;                    // pty closed and link removed
    std::optional<int> splitGapMs;          // answer in two parts with this gap
    std::optional<int> delayMs;             // extra wait before answering
    std::optional<int> exceptionCode;       // refuses every request with this code
    std::array<bool, 2> openSensor{false, false};
    bool drift = false;                       // temperatures move slowly over minutes, from now on
    std::optional<std::uint16_t> refuseWrite; // a write to this register gets exception 04
    BenchInputs bench; // a technician's hands on the inputs: short, warm, reversed

    bool operator==(const FaultSet&) const = default;
};

struct FaultParse {
    FaultSet faults;
    QStringList errors; // one per word that was not understood
};

// Words separated by white space; '#' starts a comment to the end of the
// line. A word may be added to `base`, which is otherwise left as it is.
FaultParse ParseFaults(const QString& text, const FaultSet& base = {});
// Canonical words of a set, "无" for none: "silent delay=200 open-sensor=1".
QString DescribeFaults(const FaultSet& faults);
// Checksum of a control file's bytes that the "控制" line quotes, so that
// a writer can tell its own version's answer from an older one:
// qChecksum (CRC-16/X.25) of the raw bytes, printed as four lower-case hex digits.
std::uint16_t ControlFileChecksum(const QByteArray& content);
// The fault words and the control file format, for --help.
QString FaultSyntaxHelp();
