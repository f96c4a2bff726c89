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
// scripted library with its silence timer, the window's reply timer Timer1
// with an owner handler connected first (it disables the timer on every
// tick, as the window's does), the virtual clock playing both, and modules
// that answer the probe on one port at one rate.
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
    // Plays time until the port object has reported a burst of what the
    // line brings; false when none came within limitMs.
    bool DeliverBurst(std::uint32_t limitMs = 10000);
    // Plays time until Timer1 has stopped and nothing is on its way, or
    // limitMs have passed.
    void RunVirtual(std::uint32_t limitMs);

    FakeSerialLibrary lib;
    VirtualClock clock;
    UiTimer silence{UiTimer::Mode::Manual};
    UiTimer Timer1{UiTimer::Mode::Manual};
    cComm comm{lib};
    std::vector<Module> modules;
    // The line's adapter hands back every frame written, as it goes out.
    bool echo = false;

private:
    void Answer(int port, const QByteArray& request);

    bool reported_ = false;
};

// The monitor lines of a search that hears nothing on `port` at any of `rates`.
QStringList Timeouts(int port, const QList<int>& rates);

// 00 03 0A and five registers, with its CRC: a well-formed answer to the probe.
QByteArray ModuleAnswer();
