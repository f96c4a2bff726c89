#pragma once

#include "PortSourceLibrary.h"

#include <functional>
#include <map>
#include <memory>

// The serial library on the Win32 communications API. COMn is the n-th
// entry of the port map: the system's own "COM3" as a rule, opened as
// \\.\COM3.
//
// Windows gives a COM port to one program at a time, so there is no lock
// file to take or read: a port another program holds opens with "access
// denied", which is the busy port (Windows does not say who holds it).
//
// Reads and writes are overlapped. A read returns at once with what the
// driver holds; a write waits no longer than the write timeout. Arriving
// bytes are watched with WaitCommEvent, whose event wakes the event loop
// through a QWinEventNotifier; ReadyRead follows from there.
class WinSerialLibrary : public PortSourceLibrary {
    Q_OBJECT
public:
    explicit WinSerialLibrary(PortMap map);
    explicit WinSerialLibrary(PortSource ports);
    ~WinSerialLibrary() override;
    WinSerialLibrary(const WinSerialLibrary&) = delete;
    WinSerialLibrary& operator=(const WinSerialLibrary&) = delete;

    int sio_open(int port) override;
    int sio_close(int port) override;
    int sio_ioctl(int port, int baud, int mode) override;
    int sio_flowctrl(int port, int mode) override;
    int sio_DTR(int port, int mode) override;
    int sio_RTS(int port, int mode) override;
    int sio_getbaud(int port) override;
    int sio_read(int port, char* buf, int len) override;
    int sio_write(int port, const char* buf, int len) override;
    int sio_SetWriteTimeouts(int port, int timeoutMs) override;
    int sio_GetWriteTimeouts(int port, int& timeoutMs) override;
    int ClearInput(int port) override;
    bool DevicePresent(int port) const override;

    // What a failed open comes to, by the system's error code.
    static int OpenFailure(unsigned long error);

private:
    struct OpenPort; // the handles, kept out of this header with <windows.h>

    bool AnyOpen() const override { return !open_.empty(); }
    OpenPort* Find(int port);
    // A read or write of len bytes on an open port: kBadPort when the port
    // is not open here, kPortGone once its device has gone, 0 without
    // touching it when len asks for nothing.
    int Transfer(int port, int len, const std::function<int(OpenPort&)>& move);
    // Waits, overlapped, for the next arriving byte or line error.
    void WatchInput(int port, OpenPort& p);
    // The watch's event has fired: tells the owner and watches again.
    void OnCommEvent(int port);
    // Keeps the system's reason for the last failure and gives `result`,
    // or kPortGone when the device has gone.
    int Failure(int port, OpenPort& p, unsigned long error, int result);
    // Raises or drops DTR or RTS (an EscapeCommFunction function).
    int SetModemLine(int port, OpenPort& p, unsigned long function);
    // Sets the port's state; false (and the reason kept) when refused.
    bool ApplyState(int port, OpenPort& p);

    std::map<int, std::unique_ptr<OpenPort>> open_;
};
