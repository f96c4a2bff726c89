#pragma once

#include <QString>

// The port panel's stored list positions: section "Config" of the per-user
// INI store of "qx57" (keys "ComPort" and "Baudrate").
namespace PortSettings {

// The stored position of key, or 0 when nothing is stored, the text is not a
// whole number, or the position is not below count.
int ReadPosition(const char* key, int count);

// Written at every press of "打开", whatever the open gave. Returns the
// file that could not be written (read-only folder, full disk), or empty.
QString StorePositions(int comPort, int baudrate);

} // namespace PortSettings
