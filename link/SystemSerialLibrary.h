#pragma once

// The serial layer of the system the tool is built for, behind the one
// SerialLibrary interface; both are built from a PortMap or a PortSource.
#include <QtGlobal>

#ifdef Q_OS_WIN
#include "WinSerialLibrary.h"
using SystemSerialLibrary = WinSerialLibrary;
#else
#include "QtSerialLibrary.h"
using SystemSerialLibrary = QtSerialLibrary;
#endif
