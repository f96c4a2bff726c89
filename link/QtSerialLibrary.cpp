#include "QtSerialLibrary.h"

#include "DeviceFlock.h"
#include "LineSettings.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <unistd.h>
#endif

namespace {

QSerialPort::Parity QtParity(LineSettings::Parity parity) {
    switch (parity) {
    case LineSettings::Parity::None:
        return QSerialPort::NoParity;
    case LineSettings::Parity::Odd:
        return QSerialPort::OddParity;
    case LineSettings::Parity::Even:
        return QSerialPort::EvenParity;
    case LineSettings::Parity::Mark:
        return QSerialPort::MarkParity;
    case LineSettings::Parity::Space:
        return QSerialPort::SpaceParity;
    }
    return QSerialPort::NoParity;
}

// Takes a setter's outcome and leaves the port without a pending error.
int Outcome(QSerialPort& serial, bool ok) {
    serial.clearError();
    return ok ? 0 : QtSerialLibrary::kRefused;
}

// A pseudo-terminal has no modem-control lines: Linux answers the modem
// ioctl with ENOTTY, which Qt reports as UnsupportedOperationError. Taking
// that one error as done lets the tool open a virtual module; any other
// failure on a real port still fails.
int ModemLineOutcome(QSerialPort& serial, bool ok) {
    return Outcome(serial, ok || serial.error() == QSerialPort::UnsupportedOperationError);
}

// QSerialPort reports a device pulled out as ResourceError. A pseudo-
// terminal whose other side has closed only hangs up: Qt reads nothing
// from it, and only the system's poll tells the hang-up (reads then end at
// once, writes fail with EIO).
bool HungUp(const QSerialPort& serial) {
#ifdef Q_OS_UNIX
    pollfd pfd{static_cast<int>(serial.handle()), POLLIN, 0};
    return ::poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    Q_UNUSED(serial);
    return false; // a vanished device shows as ResourceError there
#endif
}

// Whether this user's rights on the device allow reading and writing it.
bool MayReadWrite(const QString& path) {
#ifdef Q_OS_UNIX
    return ::access(QFile::encodeName(path).constData(), R_OK | W_OK) == 0 || errno != EACCES;
#else
    Q_UNUSED(path);
    return true;
#endif
}

} // namespace

QtSerialLibrary::QtSerialLibrary(PortMap map, QStringList lockFolders)
    : PortSourceLibrary(PortSource::Fixed(std::move(map))), deviceLockFolder_(lockFolders.value(0)),
      locks_(std::move(lockFolders)) {}

QtSerialLibrary::QtSerialLibrary(PortSource ports, QStringList lockFolders)
    : PortSourceLibrary(std::move(ports)), deviceLockFolder_(lockFolders.value(0)),
      locks_(std::move(lockFolders)) {}

QtSerialLibrary::~QtSerialLibrary() {
    // Ports still open at the end leave no lock behind.
    while (!open_.empty())
        sio_close(open_.begin()->first);
}

QtSerialLibrary::OpenPort* QtSerialLibrary::Find(int port) {
    const auto it = open_.find(port);
    return it == open_.end() ? nullptr : &it->second;
}

int QtSerialLibrary::Held(int port, const QString& path, DeviceLock& claim) {
    // Every lock is judged before QSerialPort sees the device: its open
    // already sets the line, and its close sets it back to what it found, so
    // an open that then lost would upset the holder's line. Qt's own lock
    // file is keyed on the name, and it would count a lock not in its own
    // layout as stale and take it over.
    claim = DeviceLock(deviceLockFolder_, path);
    const bool free = claim.Outcome() != DeviceLock::State::Held;
    qint64 holder = free ? locks_.HolderOf(path) : claim.Holder();
    // flock on the device itself (picocom), looked up without opening it.
    if (free && holder == 0)
        holder = FlockHolderOf(path);
    if (free && holder == 0)
        return 0;
    lastError_[port] = QString::fromLocal8Bit(std::strerror(EBUSY));
    // Open through another library of this process: not another program.
    if (holder == ::getpid())
        return kRefused;
    holders_[port] = holder;
    return kPortBusy;
}

int QtSerialLibrary::sio_open(int port) {
    const QString path = ports_.Map().Path(port);
    holders_.erase(port);
    if (path.isEmpty() || Find(port))
        return kBadPort;
    DeviceLock claim;
    if (const int held = Held(port, path, claim))
        return held;
    auto serial = std::make_unique<QSerialPort>();
    serial->setPortName(path); // an absolute path is used as it stands
    // QSerialPort takes its own lock file too, so a second open of a port
    // open here fails as well.
    if (!serial->open(QIODevice::ReadWrite)) {
        lastError_[port] = serial->errorString();
        // Qt reports a device locked by another program as a permission
        // error too; only the device's own mode tells the two apart.
        if (serial->error() == QSerialPort::PermissionError && !MayReadWrite(path))
            return kAccessDenied;
        return kRefused;
    }
#ifdef Q_OS_UNIX
    // Taken at once, should a program that takes no lock file have flocked
    // the device since it was looked at.
    if (const auto holder = LockDevice(static_cast<int>(serial->handle()))) {
        serial->close();
        lastError_[port] = QString::fromLocal8Bit(std::strerror(EBUSY));
        // Held through another open in this process: not another program.
        if (*holder == ::getpid())
            return kRefused;
        holders_[port] = *holder;
        return kPortBusy;
    }
#endif
    // A lock folder we may not write (no rights, disk full) does not keep
    // the port shut: the device itself opened.
    locks_.Take(path);
    lastError_.erase(port);
    WatchInput(port, *serial);
    open_.emplace(port,
                  OpenPort{std::move(serial), kDefaultWriteTimeoutMs, path, std::move(claim)});
    return 0;
}

void QtSerialLibrary::WatchInput(int port, QSerialPort& serial) {
    connect(&serial, &QSerialPort::readyRead, this, [this, port] { NotifyLater(port); });
    // A failed read from the event loop: a device pulled out is a
    // ResourceError, a pseudo-terminal whose other side has closed a
    // ReadError. Errors inside our own calls are their results already (a
    // read that finds nothing is a TimeoutError), and clearing one raises
    // NoError.
    connect(&serial, &QSerialPort::errorOccurred, this,
            [this, port](QSerialPort::SerialPortError error) {
                if (!inCall_ &&
                    (error == QSerialPort::ResourceError || error == QSerialPort::ReadError))
                    NotifyLater(port);
            });
}

int QtSerialLibrary::sio_close(int port) {
    const auto it = open_.find(port);
    if (it == open_.end())
        return kBadPort;
    // Qt removes its own lock file on close, which for a device under /dev
    // is the path of ours; ours goes after it, wherever it lies.
    it->second.serial->close();
    locks_.Release(it->second.device);
    open_.erase(it);
    return 0;
}

int QtSerialLibrary::sio_ioctl(int port, int baud, int mode) {
    OpenPort* p = Find(port);
    if (!p)
        return kBadPort;
    const auto& rates = LineSettings::BaudTable();
    const auto format = LineSettings::DecodeModeWord(mode);
    if (baud < 0 || baud >= static_cast<int>(rates.size()) || !format)
        return kBadParam;
    QSerialPort& serial = *p->serial;
    // A rate outside the system's table (56000) goes through termios2's
    // BOTHER on Linux, which the adapter's driver may refuse.
    if (!serial.setBaudRate(rates[baud].Text.toInt())) {
        lastError_[port] = serial.errorString();
        serial.clearError();
        return kRateRefused;
    }
    const bool ok =
        serial.setDataBits(static_cast<QSerialPort::DataBits>(format->dataBits)) &&
        serial.setParity(QtParity(format->parity)) &&
        serial.setStopBits(format->twoStopBits ? QSerialPort::TwoStop : QSerialPort::OneStop);
    return Outcome(serial, ok);
}

int QtSerialLibrary::sio_flowctrl(int port, int mode) {
    OpenPort* p = Find(port);
    if (!p)
        return kBadPort;
    const auto wanted = LineSettings::DecodeFlowWord(mode);
    if (!wanted)
        return kBadParam;
    QSerialPort::FlowControl flow = QSerialPort::NoFlowControl;
    if (*wanted == LineSettings::Flow::Hardware)
        flow = QSerialPort::HardwareControl;
    else if (*wanted == LineSettings::Flow::Software)
        flow = QSerialPort::SoftwareControl;
    return Outcome(*p->serial, p->serial->setFlowControl(flow));
}

int QtSerialLibrary::sio_DTR(int port, int mode) {
    OpenPort* p = Find(port);
    if (!p)
        return kBadPort;
    return ModemLineOutcome(*p->serial, p->serial->setDataTerminalReady(mode != 0));
}

int QtSerialLibrary::sio_RTS(int port, int mode) {
    OpenPort* p = Find(port);
    if (!p)
        return kBadPort;
    return ModemLineOutcome(*p->serial, p->serial->setRequestToSend(mode != 0));
}

int QtSerialLibrary::sio_getbaud(int port) {
    OpenPort* p = Find(port);
    if (!p)
        return kBadPort;
    return static_cast<int>(p->serial->baudRate(QSerialPort::Output));
}

int QtSerialLibrary::Transfer(int port, int len, const std::function<int(OpenPort&)>& move) {
    OpenPort* p = Find(port);
    if (!p)
        return kBadPort;
    if (len <= 0)
        return 0;
    const QScopedValueRollback inCall(inCall_, true);
    return move(*p);
}

int QtSerialLibrary::Failure(int port, QSerialPort& serial, int result) {
    const bool resource = serial.error() == QSerialPort::ResourceError;
    const bool hungUp = !resource && HungUp(serial);
    lastError_[port] = hungUp ? QString::fromLocal8Bit(std::strerror(EIO)) : serial.errorString();
    serial.clearError();
    return resource || hungUp ? kPortGone : result;
}

int QtSerialLibrary::sio_read(int port, char* buf, int len) {
    return Transfer(port, len, [&](OpenPort& p) {
        QSerialPort& serial = *p.serial;
        // Moves whatever the driver holds into QSerialPort's buffer without
        // waiting; a "timeout" here only means nothing new has come.
        serial.waitForReadyRead(0);
        const qint64 n = serial.read(buf, len);
        // Bytes that came before the device went are still handed over; the
        // next read reports it gone.
        if (n > 0) {
            serial.clearError();
            return static_cast<int>(n);
        }
        if (n < 0 || serial.error() == QSerialPort::ResourceError || HungUp(serial))
            return Failure(port, serial, kRefused);
        serial.clearError();
        return 0;
    });
}

int QtSerialLibrary::sio_write(int port, const char* buf, int len) {
    return Transfer(port, len, [&](OpenPort& p) {
        QSerialPort& serial = *p.serial;
        const qint64 queued = serial.write(buf, len);
        if (queued < 0)
            return Failure(port, serial, kRefused);
        const QDeadlineTimer deadline(std::max(p.writeTimeoutMs, 0));
        while (serial.bytesToWrite() > 0) {
            const bool progressed =
                serial.waitForBytesWritten(static_cast<int>(deadline.remainingTime()));
            if (!progressed || deadline.hasExpired())
                break;
        }
        const qint64 pending = serial.bytesToWrite();
        // What has not gone out within the timeout is dropped, so the write
        // never outlives it behind the caller's back.
        if (pending > 0)
            serial.clear(QSerialPort::Output);
        if (pending > 0 || serial.error() == QSerialPort::ResourceError)
            return Failure(port, serial, static_cast<int>(queued - pending));
        serial.clearError();
        return static_cast<int>(queued - pending);
    });
}

int QtSerialLibrary::sio_SetWriteTimeouts(int port, int timeoutMs) {
    OpenPort* p = Find(port);
    if (!p)
        return kBadPort;
    p->writeTimeoutMs = timeoutMs;
    return 0;
}

int QtSerialLibrary::sio_GetWriteTimeouts(int port, int& timeoutMs) {
    OpenPort* p = Find(port);
    if (!p)
        return kBadPort;
    timeoutMs = p->writeTimeoutMs;
    return 0;
}

int QtSerialLibrary::ClearInput(int port) {
    OpenPort* p = Find(port);
    if (!p)
        return kBadPort;
    const QScopedValueRollback inCall(inCall_, true);
    QSerialPort& serial = *p->serial;
    // What the driver has handed over so far can be counted; the system's
    // own buffer is then emptied unseen.
    serial.waitForReadyRead(0);
    const qint64 seen = serial.readAll().size();
    const bool cleared = serial.clear(QSerialPort::Input);
    if (!cleared || serial.error() == QSerialPort::ResourceError)
        return Failure(port, serial, kRefused);
    serial.clearError();
    return static_cast<int>(seen);
}

bool QtSerialLibrary::DevicePresent(int port) const {
    const QString path = ports_.Map().Path(port);
#ifdef Q_OS_UNIX
    // A device node, or a link to one; a link whose target has gone is not.
    return !path.isEmpty() && QFileInfo::exists(path);
#else
    return !path.isEmpty(); // COMn names no file to look at
#endif
}

qint64 QtSerialLibrary::HolderPid(int port) const {
    const auto it = holders_.find(port);
    return it == holders_.end() ? 0 : it->second;
}
