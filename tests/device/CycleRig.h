#pragma once

#include "FakeSerialLibrary.h"
#include "LineEngine.h"
#include "RequestCycle.h"
#include "UiTimer.h"
#include "VirtualClock.h"
#include "cComm.h"

#include <cstdint>

// A port object on the fake library with the window's two timers in manual
// mode, played as wall time by the virtual clock, and a request cycle that
// reports to View. COM1 can be opened.
template <typename View> struct CycleRig {
    FakeSerialLibrary lib;
    VirtualClock ticks;
    UiTimer silence{UiTimer::Mode::Manual};
    UiTimer replyTimer{UiTimer::Mode::Manual};
    cComm comm{lib};
    View view;
    LineEngine engine{comm, ticks};
    RequestCycle cycle{engine, replyTimer, view};

    CycleRig() {
        replyTimer.SetInterval(300);
        comm.InitObject(&silence);
        // In the order the window's handlers subscribe.
        ticks.Play(replyTimer);
        ticks.Play(silence);
        cycle.AllowMonitor = true;
        lib.openable = {1};
    }

    void Run(int ms) { ticks.Run(static_cast<std::uint32_t>(ms)); }
};
