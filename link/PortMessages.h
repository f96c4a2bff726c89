#pragma once

#include <QString>

// What the tools tell a person about a port, in the same words everywhere.

// The device exists, but this user may not open it.
QString NoPermissionMessage(const QString& device);
// The device went away while the port was open; `reason` as the serial layer gave it.
QString PortLostMessage(const QString& reason);
