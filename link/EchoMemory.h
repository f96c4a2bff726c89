#pragma once

#include "ByteArray.h"

// What a burst fetched after a request holds, once an echoing adapter's copy
// of that request is accounted for.
struct BurstReading {
    // The burst without a leading copy of the request.
    ByteArray answer;
    // The burst is the request's copy and nothing else: no answer came.
    bool onlyCopy = false;
};

// Whether a burst that is exactly the request just sent may be the module's
// answer to it. Only a write of one register (function 06) is answered with
// a copy of itself; any other request's lone copy is its echo. Even a 06
// copy is only an echo once the port is known to echo.
bool LoneCopyMayBeAnswer(const ByteArray& sent, bool portEchoes);

// The echo rule of one open port. Two-wire RS-485 adapters without echo
// suppression hand back every frame sent, before the module's answer. Once a
// burst has shown that (a copy of the request followed by a whole frame of
// its own), the port is known to echo until it is closed: from then on a
// burst that is only the copy is no answer at all.
class EchoMemory {
public:
    // Strips a leading copy of `sent` from `burst` and says whether what is
    // left is only that copy. Learns that the port echoes.
    BurstReading Read(const ByteArray& burst, const ByteArray& sent);
    bool PortEchoes() const { return portEchoes_; }
    // A copy of the request came ahead of a whole answer: the port echoes.
    void Learn() { portEchoes_ = true; }
    // The port was closed or opened anew: another adapter may be on it.
    void Forget() { portEchoes_ = false; }

private:
    bool portEchoes_ = false;
};
