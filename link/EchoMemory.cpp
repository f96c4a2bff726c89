/*
 * Reads a burst that followed a request, stripping any echo of the request and remembering that
 * the port echoes.
 */
#include "EchoMemory.h"

#include "FrameCodec.h"

// A single-register write is answered with its own bytes.
bool LoneCopyMayBeAnswer(const ByteArray& sent, bool portEchoes) {
    return !portEchoes && sent.size() > 1 && sent[1] == ModbusFunction::kWriteRegister;
}

BurstReading EchoMemory::Read(const ByteArray& burst, const ByteArray& sent) {
    ByteArray rest = WithoutEcho(burst, sent);
    if (rest.size() != burst.size()) {
        portEchoes_ = true;
        return {std::move(rest), false};
    }
    const bool copy = !sent.empty() && burst == sent;
    return {burst, copy && !LoneCopyMayBeAnswer(sent, portEchoes_)};
}
