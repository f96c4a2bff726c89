#pragma once

#include "PortFacts.h"

#include <QObject>
#include <QString>
#include <cstdint>

// The serial-port operations the port object is built on. Port n is COMn.
// Results follow the classic serial library: 0 is success, anything else a
// failure, unless noted.
class SerialLibrary : public QObject {
    Q_OBJECT
public:
    // Number not mapped, or the port not open here.
    static constexpr int kBadPort = -1;
    // A code or mode word the tables do not hold.
    static constexpr int kBadParam = -2;
    // The system refused the operation; LastErrorText says why.
    static constexpr int kRefused = -3;
    // sio_read and sio_write: the device behind the open port has gone (a
    // USB adapter pulled out; the other side of a pseudo-terminal closed).
    // The port stays unusable until it is closed and opened again.
    static constexpr int kPortGone = -4;
    // sio_open: the device is there, but this user may not open it (on
    // Linux, typically not a member of the group dialout).
    static constexpr int kAccessDenied = -5;
    // sio_open: another live program holds the device (its lock on the
    // device, its lock file, or flock on the device), found before the
    // device is opened; HolderPid names it.
    static constexpr int kPortBusy = -6;
    // sio_ioctl: the driver refused the baud rate; LastErrorText says why.
    static constexpr int kRateRefused = -7;

    // Until the owner sets one, a write may take this long.
    static constexpr int kDefaultWriteTimeoutMs = 100;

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
    // Returns at once with what has arrived: bytes copied, 0 for none, or a
    // failure below 0.
    virtual int sio_read(int port, char* buf, int len) = 0;
    // Sends the bytes, taking no longer than the write timeout: bytes
    // written, or a failure below 0.
    virtual int sio_write(int port, const char* buf, int len) = 0;
    // Drops everything that has arrived and not been read, in the layer's
    // own buffer and the system's. Returns how many bytes it saw go (the
    // system may have held more), or a failure below 0.
    virtual int ClearInput(int port) = 0;
    virtual int sio_SetWriteTimeouts(int port, int timeoutMs) = 0;
    virtual int sio_GetWriteTimeouts(int port, int& timeoutMs) = 0;

    // The device behind COMn, for showing to a person; empty when unmapped.
    virtual QString DevicePath(int port) const = 0;
    // Why the last failed operation on COMn failed, as the system put it;
    // empty until one fails, and again after the next successful open.
    virtual QString LastErrorText(int port) const = 0;
    // The PID of the program that held COMn when the last sio_open found it
    // busy; 0 otherwise.
    virtual qint64 HolderPid(int port) const {
        Q_UNUSED(port);
        return 0;
    }
    // What the system knows of COMn's adapter; the device alone by default.
    virtual PortFacts Facts(int port) const { return PortFacts{DevicePath(port), {}, {}, {}, {}}; }
    // Whether COMn's device is there now, without opening it.
    virtual bool DevicePresent(int port) const { return !DevicePath(port).isEmpty(); }
    // Looks again for ports that have come or gone since; COM numbers of
    // ports that stay do not change. Nothing happens while a port is open.
    virtual void RefreshPorts() {}

signals:
    // Something has happened on open port n that a read will tell: bytes
    // have arrived, or the device has gone. Raised from the event loop,
    // never from inside a call on the library, so a handler may read,
    // write and close at will. It may come when a read finds nothing.
    void ReadyRead(int port);
};
