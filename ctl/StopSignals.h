#pragma once

#include <functional>

class QObject;

// Stop signals for the commands that run until stopped or that a stop must
// not cut in the middle of a write: SIGINT, SIGTERM and SIGHUP (an ssh
// session dropped) on Linux; Ctrl+C, Ctrl+Break and closing the console on
// Windows. The handler only counts the stop; the command sees it in its
// next wait, or on its event loop.
namespace StopSignals {

void Install();
bool Pending();
// How many stops have come since Install().
int Count();

// Calls `onStop` on the event loop of `context`'s thread after each stop,
// with the count so far.
void Notify(QObject* context, std::function<void(int count)> onStop);

// Windows ends a program whose console is closed a few seconds after it is
// told; the program says here that it has finished what the stop asked for,
// so that it may end at once. Nothing elsewhere.
void Done();

enum class Wake { Timeout, Line, EndOfInput, Stop };
// Waits up to timeoutMs for a stop or, when watchInput is set, for a line
// (or the end) of standard input. A line is read and dropped.
Wake Wait(int timeoutMs, bool watchInput);

} // namespace StopSignals
