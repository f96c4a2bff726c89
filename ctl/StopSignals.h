#pragma once

// Ctrl+C (and SIGTERM) for the commands that run until stopped. The handler
// only writes a byte into a pipe; the command sees it in its next wait.
namespace StopSignals {

void Install();
bool Pending();

enum class Wake { Timeout, Line, EndOfInput, Stop };
// Waits up to timeoutMs for a stop or, when watchInput is set, for a line
// (or the end) of standard input. A line is read and dropped.
Wake Wait(int timeoutMs, bool watchInput);

} // namespace StopSignals
