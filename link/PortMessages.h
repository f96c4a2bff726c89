#pragma once

#include <QString>

// What the tools tell a person about a port, in the same words everywhere.

// The device exists, but this user may not open it.
QString NoPermissionMessage(const QString& device);
// The device went away while the port was open; `reason` as the serial layer gave it.
QString PortLostMessage(const QString& reason);
// Another program holds the device; pid 0 when its lock does not name it.
QString PortBusyMessage(const QString& device, qint64 pid);
// The driver would not set the rate; `reason` as the system gave it.
QString RateRefusedMessage(const QString& device, int rate, const QString& reason);
// The module confirmed a new rate but goes on answering at the old one.
QString RateNotTakenMessage(int newRate, int oldRate);
