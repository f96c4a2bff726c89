#include "WinSerialLibrary.h"

#include "LineSettings.h"

#include <QWinEventNotifier>
#include <algorithm>

#include <windows.h>

namespace {

// The driver's own queues; a frame of the module is at most a few dozen bytes.
constexpr DWORD kQueueBytes = 4096;
// Past the write timeout, a driver that ignores it is cut off after this.
constexpr DWORD kWriteGraceMs = 50;

QString SystemMessage(DWORD error) {
    return qt_error_string(static_cast<int>(error));
}

// Errors by which Windows tells that the device behind an open handle has
// gone (a USB adapter pulled out), rather than refused one request.
bool IsDeviceGone(DWORD error) {
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_BAD_COMMAND:
    case ERROR_DEVICE_REMOVED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_GEN_FAILURE:
    case ERROR_INVALID_HANDLE:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_BROKEN_PIPE:
        return true;
    default:
        return false;
    }
}

BYTE WinParity(LineSettings::Parity parity) {
    switch (parity) {
    case LineSettings::Parity::None:
        return NOPARITY;
    case LineSettings::Parity::Odd:
        return ODDPARITY;
    case LineSettings::Parity::Even:
        return EVENPARITY;
    case LineSettings::Parity::Mark:
        return MARKPARITY;
    case LineSettings::Parity::Space:
        return SPACEPARITY;
    }
    return NOPARITY;
}

// \\.\COM10 and above only open by their device name; it serves COM1 too.
std::wstring DeviceName(const QString& path) {
    const QString name =
        path.startsWith(QLatin1String("\\\\")) ? path : QStringLiteral("\\\\.\\") + path;
    return name.toStdWString();
}

} // namespace

int WinSerialLibrary::OpenFailure(unsigned long error) {
    // A COM port opens for one program at a time: denied means held.
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ? kPortBusy : kRefused;
}

struct WinSerialLibrary::OpenPort {
    HANDLE handle = INVALID_HANDLE_VALUE;
    // Manual-reset events: one for the watch of arriving bytes, one for the
    // reads and writes, which each end before the call returns.
    HANDLE watchEvent = nullptr;
    HANDLE ioEvent = nullptr;
    OVERLAPPED watch{};
    DWORD watchMask = 0;
    bool watching = false;
    // The state the port is to have: SetCommState also sets the DTR and RTS
    // lines from it, so their last wish is kept here as well.
    DCB dcb{};
    int writeTimeoutMs = SerialLibrary::kDefaultWriteTimeoutMs;
    bool gone = false;
    std::unique_ptr<QWinEventNotifier> notifier;

    ~OpenPort() {
        notifier.reset();
        if (watching) {
            // A cleared mask ends the outstanding wait; it must be over
            // before its OVERLAPPED goes.
            SetCommMask(handle, 0);
            CancelIo(handle);
            DWORD ignored = 0;
            GetOverlappedResult(handle, &watch, &ignored, TRUE);
        }
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
        if (watchEvent)
            CloseHandle(watchEvent);
        if (ioEvent)
            CloseHandle(ioEvent);
    }
};

WinSerialLibrary::WinSerialLibrary(PortMap map)
    : PortSourceLibrary(PortSource::Fixed(std::move(map))) {}

WinSerialLibrary::WinSerialLibrary(PortSource ports) : PortSourceLibrary(std::move(ports)) {}

WinSerialLibrary::~WinSerialLibrary() = default;

WinSerialLibrary::OpenPort* WinSerialLibrary::Find(int port) {
    const auto it = open_.find(port);
    return it == open_.end() ? nullptr : it->second.get();
}

int WinSerialLibrary::sio_open(int port) {
    const QString path = ports_.Map().Path(port);
    if (path.isEmpty() || Find(port))
        return kBadPort;
    auto p = std::make_unique<OpenPort>();
    p->handle = CreateFileW(DeviceName(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (p->handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        lastError_[port] = SystemMessage(error);
        return OpenFailure(error);
    }
    p->watchEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    p->ioEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    p->dcb.DCBlength = sizeof(DCB);
    // Raw bytes, no flow control, no character replaced or dropped, and a
    // line error that does not stop the port; DTR and RTS on.
    bool ok = p->watchEvent && p->ioEvent && SetupComm(p->handle, kQueueBytes, kQueueBytes) &&
              GetCommState(p->handle, &p->dcb);
    if (ok) {
        DCB& dcb = p->dcb;
        dcb.fBinary = TRUE;
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fErrorChar = FALSE;
        dcb.fNull = FALSE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        dcb.fAbortOnError = FALSE;
        // A read returns at once with what has come; the write timeout is
        // the owner's.
        COMMTIMEOUTS timeouts{};
        timeouts.ReadIntervalTimeout = MAXDWORD;
        timeouts.WriteTotalTimeoutConstant = static_cast<DWORD>(p->writeTimeoutMs);
        ok = SetCommState(p->handle, &dcb) && SetCommTimeouts(p->handle, &timeouts) &&
             SetCommMask(p->handle, EV_RXCHAR | EV_ERR) &&
             PurgeComm(p->handle, PURGE_RXCLEAR | PURGE_TXCLEAR);
    }
    if (!ok) {
        lastError_[port] = SystemMessage(GetLastError());
        return kRefused;
    }
    lastError_.erase(port);
    OpenPort& opened = *p;
    open_.emplace(port, std::move(p));
    WatchInput(port, opened);
    return 0;
}

void WinSerialLibrary::WatchInput(int port, OpenPort& p) {
    if (!p.notifier) {
        p.notifier = std::make_unique<QWinEventNotifier>(p.watchEvent);
        connect(p.notifier.get(), &QWinEventNotifier::activated, this,
                [this, port] { OnCommEvent(port); });
    }
    ResetEvent(p.watchEvent);
    p.watch = OVERLAPPED{};
    p.watch.hEvent = p.watchEvent;
    p.watchMask = 0;
    p.watching = true;
    if (WaitCommEvent(p.handle, &p.watchMask, &p.watch)) {
        // Done at once: its news comes through the event all the same.
        SetEvent(p.watchEvent);
        return;
    }
    if (GetLastError() == ERROR_IO_PENDING)
        return; // the system sets the event when it ends
    // The port no longer reports anything; the next read will tell why.
    p.watching = false;
    NotifyLater(port);
}

void WinSerialLibrary::OnCommEvent(int port) {
    OpenPort* p = Find(port);
    if (!p || !p->watching)
        return;
    DWORD ignored = 0;
    if (!GetOverlappedResult(p->handle, &p->watch, &ignored, FALSE)) {
        if (GetLastError() == ERROR_IO_INCOMPLETE)
            return; // the wait goes on
        // The wait ended without an event: cut short (Wine does so when the
        // line is written meanwhile), or the device has gone. Bytes may have
        // come either way; the read the news brings on tells. Only a port
        // whose state can still be read is watched again.
        p->watching = false;
        NotifyLater(port);
        DWORD errors = 0;
        COMSTAT status{};
        if (ClearCommError(p->handle, &errors, &status))
            WatchInput(port, *p);
        return;
    }
    if (p->watchMask != 0)
        NotifyLater(port);
    WatchInput(port, *p);
}

int WinSerialLibrary::sio_close(int port) {
    const auto it = open_.find(port);
    if (it == open_.end())
        return kBadPort;
    open_.erase(it);
    return 0;
}

bool WinSerialLibrary::ApplyState(int port, OpenPort& p) {
    if (SetCommState(p.handle, &p.dcb))
        return true;
    lastError_[port] = SystemMessage(GetLastError());
    return false;
}

int WinSerialLibrary::sio_ioctl(int port, int baud, int mode) {
    OpenPort* p = Find(port);
    if (!p)
        return kBadPort;
    const auto& rates = LineSettings::BaudTable();
    const auto format = LineSettings::DecodeModeWord(mode);
    if (baud < 0 || baud >= static_cast<int>(rates.size()) || !format)
        return kBadParam;
    // The rate first and alone, so a driver's refusal of it is told apart;
    // every rate is a plain number here, 56000 too.
    const DCB before = p->dcb;
    const DWORD rate = static_cast<DWORD>(rates[baud].Text.toInt());
    p->dcb.BaudRate = rate;
    if (!ApplyState(port, *p)) {
        p->dcb = before;
        return kRateRefused;
    }
    // A driver may take a rate it cannot make and set another (Wine on
    // Linux sets 56000 as 38400): the line would only carry noise.
    DCB set{};
    set.DCBlength = sizeof(DCB);
    if (GetCommState(p->handle, &set) && set.BaudRate != rate) {
        lastError_[port] = QStringLiteral("驱动设成了 %1").arg(set.BaudRate);
        p->dcb = before;
        SetCommState(p->handle, &p->dcb);
        return kRateRefused;
    }
    p->dcb.ByteSize = static_cast<BYTE>(format->dataBits);
    p->dcb.Parity = WinParity(format->parity);
    p->dcb.fParity = format->parity != LineSettings::Parity::None;
    p->dcb.StopBits = format->twoStopBits ? TWOSTOPBITS : ONESTOPBIT;
    return ApplyState(port, *p) ? 0 : kRefused;
}

int WinSerialLibrary::sio_flowctrl(int port, int mode) {
    OpenPort* p = Find(port);
    if (!p)
        return kBadPort;
    const auto flow = LineSettings::DecodeFlowWord(mode);
    if (!flow)
        return kBadParam;
    DCB& dcb = p->dcb;
    const bool hardware = *flow == LineSettings::Flow::Hardware;
    const bool software = *flow == LineSettings::Flow::Software;
    dcb.fOutxCtsFlow = hardware;
    if (hardware)
        dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
    else if (dcb.fRtsControl == RTS_CONTROL_HANDSHAKE)
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fOutX = software;
    dcb.fInX = software;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    dcb.XonLim = kQueueBytes / 4;
    dcb.XoffLim = kQueueBytes / 4;
    return ApplyState(port, *p) ? 0 : kRefused;
}

int WinSerialLibrary::SetModemLine(int port, OpenPort& p, DWORD function) {
    if (EscapeCommFunction(p.handle, function))
        return 0;
    const DWORD error = GetLastError();
    // A line without modem-control lines (a pseudo-terminal behind Wine's
    // COM port) says so; as on Linux that is taken as done, while any other
    // failure on a real port still fails.
    if (error == ERROR_NOT_SUPPORTED)
        return 0;
    lastError_[port] = SystemMessage(error);
    return kRefused;
}

int WinSerialLibrary::sio_DTR(int port, int mode) {
    OpenPort* p = Find(port);
    if (!p)
        return kBadPort;
    p->dcb.fDtrControl = mode != 0 ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    return SetModemLine(port, *p, mode != 0 ? SETDTR : CLRDTR);
}

int WinSerialLibrary::sio_RTS(int port, int mode) {
    OpenPort* p = Find(port);
    if (!p)
        return kBadPort;
    // Under hardware flow control the driver drives RTS itself.
    if (p->dcb.fRtsControl != RTS_CONTROL_HANDSHAKE)
        p->dcb.fRtsControl = mode != 0 ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    return SetModemLine(port, *p, mode != 0 ? SETRTS : CLRRTS);
}

int WinSerialLibrary::sio_getbaud(int port) {
    OpenPort* p = Find(port);
    if (!p)
        return kBadPort;
    DCB dcb{};
    dcb.DCBlength = sizeof(DCB);
    if (!GetCommState(p->handle, &dcb))
        return Failure(port, *p, GetLastError(), kRefused);
    return static_cast<int>(dcb.BaudRate);
}

int WinSerialLibrary::Failure(int port, OpenPort& p, unsigned long error, int result) {
    lastError_[port] = SystemMessage(error);
    DWORD errors = 0;
    COMSTAT status{};
    // A port whose state can no longer be read has gone, whatever the
    // failed call said.
    if (IsDeviceGone(error) || !ClearCommError(p.handle, &errors, &status))
        p.gone = true;
    return p.gone ? kPortGone : result;
}

int WinSerialLibrary::Transfer(int port, int len, const std::function<int(OpenPort&)>& move) {
    OpenPort* p = Find(port);
    if (!p)
        return kBadPort;
    if (len <= 0)
        return 0;
    if (p->gone)
        return kPortGone;
    ResetEvent(p->ioEvent);
    return move(*p);
}

int WinSerialLibrary::sio_read(int port, char* buf, int len) {
    return Transfer(port, len, [&](OpenPort& p) {
        // Only what the driver already holds is asked for. Windows would end
        // a read of more at once with what has come (the read timeouts set
        // at the open), but Wine keeps an overlapped read of an empty port
        // pending until bytes come (tests/windows/wine-limits).
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(p.handle, &errors, &status))
            return Failure(port, p, GetLastError(), kRefused);
        const DWORD want = std::min(static_cast<DWORD>(len), status.cbInQue);
        if (want == 0)
            return 0;
        OVERLAPPED io{};
        io.hEvent = p.ioEvent;
        DWORD got = 0;
        if (!ReadFile(p.handle, buf, want, &got, &io)) {
            DWORD error = GetLastError();
            if (error != ERROR_IO_PENDING || !GetOverlappedResult(p.handle, &io, &got, TRUE)) {
                error = error == ERROR_IO_PENDING ? GetLastError() : error;
                return Failure(port, p, error, kRefused);
            }
        }
        return static_cast<int>(got);
    });
}

int WinSerialLibrary::sio_write(int port, const char* buf, int len) {
    return Transfer(port, len, [&](OpenPort& p) {
        OVERLAPPED io{};
        io.hEvent = p.ioEvent;
        DWORD sent = 0;
        if (!WriteFile(p.handle, buf, static_cast<DWORD>(len), &sent, &io)) {
            const DWORD error = GetLastError();
            if (error != ERROR_IO_PENDING)
                return Failure(port, p, error, kRefused);
            const DWORD waitMs = static_cast<DWORD>(std::max(p.writeTimeoutMs, 1)) + kWriteGraceMs;
            if (WaitForSingleObject(p.ioEvent, waitMs) == WAIT_TIMEOUT)
                CancelIoEx(p.handle, &io);
            if (!GetOverlappedResult(p.handle, &io, &sent, TRUE)) {
                const DWORD ended = GetLastError();
                if (ended != ERROR_OPERATION_ABORTED)
                    return Failure(port, p, ended, static_cast<int>(sent));
            }
        }
        if (static_cast<int>(sent) < len) {
            // What has not gone out within the timeout is dropped, so the
            // write never outlives it behind the caller's back.
            PurgeComm(p.handle, PURGE_TXABORT | PURGE_TXCLEAR);
            return Failure(port, p, ERROR_TIMEOUT, static_cast<int>(sent));
        }
        return static_cast<int>(sent);
    });
}

int WinSerialLibrary::sio_SetWriteTimeouts(int port, int timeoutMs) {
    OpenPort* p = Find(port);
    if (!p)
        return kBadPort;
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    // 0 would mean no timeout at all to Windows: the shortest one instead.
    timeouts.WriteTotalTimeoutConstant = static_cast<DWORD>(std::max(timeoutMs, 1));
    if (!SetCommTimeouts(p->handle, &timeouts))
        return Failure(port, *p, GetLastError(), kRefused);
    p->writeTimeoutMs = timeoutMs;
    return 0;
}

int WinSerialLibrary::sio_GetWriteTimeouts(int port, int& timeoutMs) {
    OpenPort* p = Find(port);
    if (!p)
        return kBadPort;
    timeoutMs = p->writeTimeoutMs;
    return 0;
}

int WinSerialLibrary::ClearInput(int port) {
    OpenPort* p = Find(port);
    if (!p)
        return kBadPort;
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(p->handle, &errors, &status) ||
        !PurgeComm(p->handle, PURGE_RXABORT | PURGE_RXCLEAR))
        return Failure(port, *p, GetLastError(), kRefused);
    return static_cast<int>(status.cbInQue);
}

bool WinSerialLibrary::DevicePresent(int port) const {
    const QString path = ports_.Map().Path(port);
    if (path.isEmpty())
        return false;
    if (path.startsWith(QLatin1String("\\\\")))
        return true; // a full device name: only an open would tell
    // COMn is a name in the system's device namespace, and in its serial
    // device map, while its device is there. (A COM port that Wine is given
    // by a link in its dosdevices folder is only in the map, and only once
    // entered there.)
    wchar_t target[MAX_PATH];
    return QueryDosDeviceW(path.toStdWString().c_str(), target, MAX_PATH) != 0 ||
           SystemSerialPorts().contains(path, Qt::CaseInsensitive);
}
