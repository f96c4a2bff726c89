#pragma once

#include "ByteArray.h"
#include "EchoMemory.h"

#include <QElapsedTimer>
#include <QString>
#include <cstdint>
#include <functional>

class SerialLibrary;

// One port to one module, request and answer in turn, for a program that
// may block while it waits. An answer ends as soon as a whole frame with a
// good CRC is in (the length rule); otherwise after 100 ms of silence, as
// on the window's line.
class ModuleLine {
public:
    // Busy: another program holds the device (the library names it);
    // RateRefused: the driver would not take the rate.
    enum class OpenResult { Opened, Missing, Denied, Busy, Refused, RateRefused, UnsupportedRate };

    struct Exchange {
        enum class Outcome { Answer, Exception, NoAnswer, PortLost };
        Outcome outcome = Outcome::NoAnswer;
        ByteArray reply;                // the answer, CRC included (Answer, Exception)
        std::uint8_t exceptionCode = 0; // Exception
    };

    // COMn of the library.
    ModuleLine(SerialLibrary& library, int port);
    ~ModuleLine();
    ModuleLine(const ModuleLine&) = delete;
    ModuleLine& operator=(const ModuleLine&) = delete;

    OpenResult Open(int rate);
    void Close();
    bool IsOpen() const { return open_; }
    int Rate() const { return rate_; }
    QString DevicePath() const;
    // Why the last open failed, or why the port was lost, as the serial layer says it.
    QString LastError() const;

    // Sends a complete frame and waits for its answer.
    Exchange Transact(const ByteArray& request);

    // Each frame sent and received, as "发送: ..." / "接收: ..." hex lines.
    std::function<void(const QString&)> trace;

private:
    enum class Read { Bytes, Nothing, Lost };
    Read ReadMore(ByteArray& into);
    // Waits out an earlier request's late answer before a different one goes out.
    bool WaitOutOwedAnswer(const ByteArray& next);
    Exchange Lost();

    SerialLibrary& library_;
    int port_;
    bool open_ = false;
    int rate_ = 0;
    EchoMemory echo_;
    // The last request that got no answer, and since when it is owed.
    ByteArray owed_;
    QElapsedTimer owedSince_;
};
