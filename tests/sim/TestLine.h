#pragma once

#include "ByteArray.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <vector>

class SimProcess;

// The tool's side of the cable in these tests: the simulator's link opened
// raw at a standard rate, as a serial library would set it up.
class TestLine {
public:
    TestLine() = default;
    ~TestLine();
    TestLine(const TestLine&) = delete;
    TestLine& operator=(const TestLine&) = delete;

    bool Open(const QString& path, int rate);
    bool SetRate(int rate);
    void Close();

    void Write(const ByteArray& bytes);
    // Reads until `want` bytes are in or timeoutMs has passed.
    ByteArray Read(std::size_t want, int timeoutMs);
    // Reads until the line has been quiet for quietMs (or timeoutMs in all).
    ByteArray ReadUntilQuiet(int quietMs, int timeoutMs);

    // Sends the command text plus CRC and reads until `want` bytes or timeout.
    ByteArray Ask(const QString& commandText, std::size_t want, int timeoutMs = 3000);
    // When each byte of the last Read arrived, relative to its start.
    const std::vector<std::chrono::milliseconds>& ArrivalTimes() const { return arrivals_; }

private:
    int fd_ = -1;
    std::vector<std::chrono::milliseconds> arrivals_;
};

// A simulator started with `args` and the tool's side of its line opened at
// `rate`; nullptr, with a warning that says why, when either fails.
std::unique_ptr<SimProcess> StartSimOnLine(const QStringList& args, TestLine& line,
                                           int rate = 9600);
