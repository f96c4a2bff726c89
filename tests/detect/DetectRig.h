#pragma once

#include "ByteArray.h"
#include "FakeSerialLibrary.h"
#include "UiTimer.h"
#include "VirtualClock.h"
#include "cComm.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

// The window's side of a search, without the window: a port object on the
// scripted library with its poll timer, the window's reply timer Timer1 with
// an owner handler connected first (it disables the timer on every tick, as
// the window's does), a hand-moved clock, and modules that answer the probe
// on one port at one rate.
class DetectRig {
public:
    struct Module {
        int port;
        int baud;
        QByteArray answer;
        // From the probe's last byte to the answer's first.
        int turnaroundMs = 5;
    };

    DetectRig();

    // Fires Timer1 the way its interval running out would; false (and no
    // tick) when the timer is not running.
    bool FireTimer1();
    // Hands over every answer written so far, lets the port object read it
    // and then see enough silence to report the burst.
    void DeliverBurst();
    // Runs both timers and the line in virtual time until Timer1 has stopped
    // and nothing is on its way, or limitMs have passed.
    void RunVirtual(std::uint32_t limitMs);

    FakeSerialLibrary lib;
    VirtualClock ticks;
    UiTimer poll{UiTimer::Mode::Manual};
    UiTimer Timer1{UiTimer::Mode::Manual};
    cComm comm{lib, ticks};
    std::vector<Module> modules;
    // The line's adapter hands back every frame written, as it goes out.
    bool echo = false;

private:
    struct Landing {
        std::uint32_t at;
        QByteArray bytes;
    };
    void Answer(int port, const QByteArray& request);
    void LandDue(bool all);

    std::vector<Landing> landings_;
    bool reported_ = false;
};

// The monitor lines of a search that hears nothing on `port` at any of `rates`.
QStringList Timeouts(int port, const QList<int>& rates);

// 00 03 0A and five registers, with its CRC: a well-formed answer to the probe.
QByteArray ModuleAnswer();
