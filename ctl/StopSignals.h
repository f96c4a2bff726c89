#pragma once

// Ctrl+C for the commands that run until stopped: SIGINT and SIGTERM on
// Linux, Ctrl+C and Ctrl+Break through the console's control handler on
// Windows. The handler only records the stop; the command sees it in its
// next wait.
namespace StopSignals {

void Install();
bool Pending();

enum class Wake { Timeout, Line, EndOfInput, Stop };
// Waits up to timeoutMs for a stop or, when watchInput is set, for a line
// (or the end) of standard input. A line is read and dropped.
Wake Wait(int timeoutMs, bool watchInput);

} // namespace StopSignals
