#pragma once

// With QX57_TRACE_WINDOWS set to a non-empty value, every top-level window
// that is shown or hidden is reported on stderr as one line, "qx57: shown
// frmSplash" or "qx57: hidden frmSplash" (the window's class). The start-up
// test reads it to check the order in which the windows come and go.
void InstallWindowTraceFromEnvironment();
