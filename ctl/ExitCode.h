#pragma once

// qx57ctl's exit status, as its manual page lists it.
namespace ExitCode {
constexpr int kSuccess = 0;
constexpr int kRefusedOrMismatch = 1; // the module refused, or a verification failed
constexpr int kUsage = 2;
constexpr int kNoAnswer = 3;
constexpr int kPortError = 4; // missing, busy, no permission, or lost
// The record store: a record not stored after a good apply, a list or a
// record that could not be had, a report not written.
constexpr int kNotRecorded = 5;
// apply was stopped by a signal (Ctrl+C, SIGTERM, SIGHUP, the console
// closed) before its job was done; what it did is printed.
constexpr int kStopped = 6;
} // namespace ExitCode
