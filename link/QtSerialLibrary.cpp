#include "QtSerialLibrary.h"

#include "LineSettings.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <optional>

namespace {

// Until the owner sets one, a write may take this long.
constexpr int kDefaultWriteTimeoutMs = 100;

constexpr int kDataBitsMask = 0x03;
constexpr int kTwoStopBits = 0x04;
constexpr int kParityMask = 0x38;

// Flow words of sio_flowctrl.
constexpr int kFlowNone = 0;
constexpr int kFlowHardware = 3;  // CTS/RTS
constexpr int kFlowSoftware = 12; // XON/XOFF

std::optional<QSerialPort::Parity> ParityOf(int code) {
    switch (code) {
    case 0:
        return QSerialPort::NoParity;
    case 8:
        return QSerialPort::OddParity;
    case 24:
        return QSerialPort::EvenParity;
    case 40:
        return QSerialPort::MarkParity;
    case 56:
        return QSerialPort::SpaceParity;
    default:
        return std::nullopt;
    }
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

} // namespace

std::optional<LineMode> DecodeModeWord(int mode) {
    const auto parity = ParityOf(mode & kParityMask);
    if (!parity || (mode & ~(kDataBitsMask | kTwoStopBits | kParityMask)) != 0)
        return std::nullopt;
    return LineMode{static_cast<QSerialPort::DataBits>(5 + (mode & kDataBitsMask)), *parity,
                    (mode & kTwoStopBits) ? QSerialPort::TwoStop : QSerialPort::OneStop};
}

QtSerialLibrary::QtSerialLibrary(PortMap map) : ports_(PortSource::Fixed(std::move(map))) {}

QtSerialLibrary::QtSerialLibrary(PortSource ports) : ports_(std::move(ports)) {}

QtSerialLibrary::~QtSerialLibrary() = default;

QtSerialLibrary::OpenPort* QtSerialLibrary::Find(int port) {
    const auto it = open_.find(port);
    return it == open_.end() ? nullptr : &it->second;
}

int QtSerialLibrary::sio_open(int port) {
    const QString path = ports_.Map().Path(port);
    if (path.isEmpty() || Find(port))
        return kBadPort;
    auto serial = std::make_unique<QSerialPort>();
    serial->setPortName(path); // an absolute path is used as it stands
    // QSerialPort takes the device's lock file, so a port in use elsewhere
    // (another tool, or a second open here) fails.
    if (!serial->open(QIODevice::ReadWrite))
        return kRefused;
    open_.emplace(port, OpenPort{std::move(serial), kDefaultWriteTimeoutMs});
    return 0;
}

int QtSerialLibrary::sio_close(int port) {
    const auto it = open_.find(port);
    if (it == open_.end())
        return kBadPort;
    it->second.serial->close();
    open_.erase(it);
    return 0;
}

int QtSerialLibrary::sio_ioctl(int port, int baud, int mode) {
    OpenPort* p = Find(port);
    if (!p)
        return kBadPort;
    const auto& rates = LineSettings::BaudTable();
    const auto line = DecodeModeWord(mode);
    if (baud < 0 || baud >= static_cast<int>(rates.size()) || !line)
        return kBadParam;
    QSerialPort& serial = *p->serial;
    const bool ok = serial.setBaudRate(rates[baud].Text.toInt()) &&
                    serial.setDataBits(line->dataBits) && serial.setParity(line->parity) &&
                    serial.setStopBits(line->stopBits);
    return Outcome(serial, ok);
}

int QtSerialLibrary::sio_flowctrl(int port, int mode) {
    OpenPort* p = Find(port);
    if (!p)
        return kBadPort;
    QSerialPort::FlowControl flow = QSerialPort::NoFlowControl;
    if (mode == kFlowHardware)
        flow = QSerialPort::HardwareControl;
    else if (mode == kFlowSoftware)
        flow = QSerialPort::SoftwareControl;
    else if (mode != kFlowNone)
        return kBadParam;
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
    return move(*p);
}

int QtSerialLibrary::sio_read(int port, char* buf, int len) {
    return Transfer(port, len, [&](OpenPort& p) {
        QSerialPort& serial = *p.serial;
        // Moves whatever the driver holds into QSerialPort's buffer without
        // waiting; a "timeout" here only means nothing new has come.
        serial.waitForReadyRead(0);
        const qint64 n = serial.read(buf, len);
        serial.clearError();
        return n < 0 ? kRefused : static_cast<int>(n);
    });
}

int QtSerialLibrary::sio_write(int port, const char* buf, int len) {
    return Transfer(port, len, [&](OpenPort& p) {
        QSerialPort& serial = *p.serial;
        const qint64 queued = serial.write(buf, len);
        if (queued < 0) {
            serial.clearError();
            return kRefused;
        }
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

QString QtSerialLibrary::DevicePath(int port) const {
    return ports_.Map().Path(port);
}

void QtSerialLibrary::RefreshPorts() {
    // Numbers of open ports must keep meaning the same device.
    if (open_.empty())
        ports_.Refresh();
}

SerialLibrary& DefaultSerialLibrary() {
    static QtSerialLibrary library(PortSource::FromEnvironment());
    return library;
}
