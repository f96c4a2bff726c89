#pragma once

#include "DeviceLock.h"
#include "PortSourceLibrary.h"
#include "UucpLock.h"

#include <QSerialPort>
#include <functional>
#include <map>
#include <memory>

// The serial library on Qt's QSerialPort. COMn is the n-th device of the
// port map; the device path is opened as given, so a symlink that is
// re-created between opens is followed anew each time. An open device
// carries our device lock, our UUCP lock file and our flock until it is
// closed; a device that another live program holds any of these ways is
// busy, and is found so before it is opened.
//
// QSerialPort only fills its buffers from the event loop or its waitFor
// calls; the read and write below drive it themselves, so they work inside
// any handler without the event loop running. ReadyRead comes from the
// event loop, on QSerialPort's readyRead and on the read errors by which it
// tells that the device has gone.
class QtSerialLibrary : public PortSourceLibrary {
    Q_OBJECT
public:
    // On a fixed map (tests, QX57_PORTS) or on a source that follows the
    // system's ports; lock files in lockFolders (the first for our own).
    explicit QtSerialLibrary(PortMap map,
                             QStringList lockFolders = UucpLock::FoldersFromEnvironment());
    explicit QtSerialLibrary(PortSource ports,
                             QStringList lockFolders = UucpLock::FoldersFromEnvironment());
    ~QtSerialLibrary() override;
    QtSerialLibrary(const QtSerialLibrary&) = delete;
    QtSerialLibrary& operator=(const QtSerialLibrary&) = delete;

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
    qint64 HolderPid(int port) const override;
    bool DevicePresent(int port) const override;

private:
    struct OpenPort {
        std::unique_ptr<QSerialPort> serial;
        int writeTimeoutMs;
        QString device;   // as locked, should the map change meanwhile
        DeviceLock claim; // let go of last, once the line is restored
    };

    bool AnyOpen() const override { return !open_.empty(); }
    void WatchInput(int port, QSerialPort& serial);

    OpenPort* Find(int port);
    // A read or write of len bytes on an open port: kBadPort when the port
    // is not open here, 0 without touching it when len asks for nothing.
    int Transfer(int port, int len, const std::function<int(OpenPort&)>& move);
    // Keeps the port's error text, clears the error and gives `result`, or
    // kPortGone when the device has gone.
    int Failure(int port, QSerialPort& serial, int result);

    // Whether `path` is held, judged before the device is opened: kPortBusy
    // with holders_ set, kRefused when held in this process, 0 when free;
    // claim takes the device lock.
    int Held(int port, const QString& path, DeviceLock& claim);

    // A read, write or input clear is under way.
    bool inCall_ = false;
    QString deviceLockFolder_;
    UucpLock locks_;
    std::map<int, OpenPort> open_;
    // The holder each port's last open found; kept for naming it.
    std::map<int, qint64> holders_;
};
