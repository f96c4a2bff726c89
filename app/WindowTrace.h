#pragma once

// Every top-level window that is shown or hidden is logged as one line in
// the category "qx57.windows", "shown frmSplash" or "hidden frmSplash" (the
// window's class). Off by default; QT_LOGGING_RULES="qx57.windows.debug=true"
// switches it on. The start-up test reads it to check the order in which
// the windows come and go.
void InstallWindowTrace();
