#pragma once

#include <QString>
#include <cstdint>

// The serial-port operations the port object is built on. Port n is COMn.
// Results follow the classic serial library: 0 is success, anything else a
// failure, unless noted.
class SerialLibrary {
public:
    virtual ~SerialLibrary() = default;

    virtual int sio_open(int port) = 0;
    virtual int sio_close(int port) = 0;
    // baud: code from the baud-rate table; mode: parity | data bits | stop bits.
    virtual int sio_ioctl(int port, int baud, int mode) = 0;
    // mode: 3 hardware flow, 12 software flow, 0 none.
    virtual int sio_flowctrl(int port, int mode) = 0;
    virtual int sio_DTR(int port, int mode) = 0;
    virtual int sio_RTS(int port, int mode) = 0;
    // The open port's rate in bits per second; 0 or less on failure.
    virtual int sio_getbaud(int port) = 0;
    // Returns at once with what has arrived: bytes copied, or 0 or less for none.
    virtual int sio_read(int port, char* buf, int len) = 0;
    // Sends the bytes, taking no longer than the write timeout.
    virtual int sio_write(int port, const char* buf, int len) = 0;
    virtual int sio_SetWriteTimeouts(int port, int timeoutMs) = 0;
    virtual int sio_GetWriteTimeouts(int port, int& timeoutMs) = 0;

    // The device behind COMn, for showing to a person; empty when unmapped.
    virtual QString DevicePath(int port) const = 0;
    // Looks again for ports that have come or gone since; COM numbers of
    // ports that stay do not change. Nothing happens while a port is open.
    virtual void RefreshPorts() {}
};

// The library on the machine's real serial ports (see QtSerialLibrary.h),
// created on first use with the port map of this process.
SerialLibrary& DefaultSerialLibrary();
