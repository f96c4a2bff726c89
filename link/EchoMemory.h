#pragma once

// The echo rule of one open port. Two-wire RS-485 adapters without echo
// suppression hand back every frame sent, before the module's answer. Once a
// request's answer has come behind such a copy, the port is known to echo
// until it is closed: from then on a copy of a write of one register is no
// longer taken for its answer, which is a copy of itself.
class EchoMemory {
public:
    bool PortEchoes() const { return portEchoes_; }
    // A copy of the request came ahead of its answer: the port echoes.
    void Learn() { portEchoes_ = true; }
    // The port was closed or opened anew: another adapter may be on it.
    void Forget() { portEchoes_ = false; }

private:
    bool portEchoes_ = false;
};
