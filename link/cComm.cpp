/*
 * Drives one serial port through the SerialLibrary: it lists the ports that open, opens and sets
 * up a port from portState_, writes frames with a timeout derived from the rate, and gathers
 * arriving bytes into dataBuff_. The library's ReadyRead signal pulls each read, and every read
 * restarts the silence timer lent by InitObject. The timer's tick ends the burst with OnComm,
 * after which GetData fetches and empties the buffer. Without a lent timer, bytes still collect
 * but no burst is reported. Any library result of kPortGone closes the port and emits OnPortGone
 * once.
 */
#include "cComm.h"

#include "LineSettings.h"
#include "PortMessages.h"
#include "SerialLibrary.h"
#include "UiTimer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// SendData's write timeout when the port cannot tell its rate: that of 1200 baud and up.
constexpr int kFallbackSendTimeoutMs = 512;

} // namespace

cComm::cComm(SerialLibrary& library, QObject* parent) : QObject(parent), library_(library) {
    LineSettings::InitTables();
    // The buffers are sized once here; ReadArrived relies on their sizes matching kReadBuffSize
    // and kDataBuffSize and never growing.
    readBuff_.assign(kReadBuffSize, 0);
    dataBuff_.assign(kDataBuffSize, 0);
    connect(&library_, &SerialLibrary::ReadyRead, this, &cComm::LibraryReadyRead);
}

cComm::~cComm() {
    StopSilenceTimer();
    CloseComm();
}

void cComm::InitObject(UiTimer* oFrmTimer) {
    // Ticks of a timer lent earlier would otherwise still reach SilenceElapsed after it is
    // replaced.
    if (silenceTimer_)
        disconnect(silenceTimer_, nullptr, this, nullptr);
    oFrmTimer->SetEnabled(false);
    oFrmTimer->SetInterval(kGapTimeMs);
    silenceTimer_ = oFrmTimer;
    connect(silenceTimer_, &UiTimer::Tick, this, &cComm::SilenceElapsed);
}

std::int32_t cComm::GetComPortList(std::vector<std::int32_t>& outComPortList) {
    return ListPorts(outComPortList, false);
}

std::int32_t cComm::RefreshComPortList(std::vector<std::int32_t>& outComPortList) {
    library_.RefreshPorts();
    return ListPorts(outComPortList, true);
}

std::int32_t cComm::ListPorts(std::vector<std::int32_t>& outComPortList, bool trustListed) {
    outComPortList.assign(kMaxPortNumber, 0);
    portsDenied_.clear();
    portsBusy_.clear();
    std::map<std::int32_t, QString> listed;
    std::int32_t count = 0;
    for (int j = 1; j <= kMaxPortNumber; ++j) {
        const QString device = library_.DevicePath(j);
        const auto before = listed_.find(j);
        // Only a refresh trusts the last listing, and only for a port listed then on the same
        // device path. Its presence is checked without the open-and-close probe.
        const bool known = trustListed && before != listed_.end() && before->second == device;
        int result = -1;
        if (known) {
            result = library_.DevicePresent(j) ? 0 : -1;
        } else {
            // The probe opens and closes at once. A busy port still counts as listed, while an
            // access-denied one is only recorded in portsDenied_.
            result = library_.sio_open(j);
            library_.sio_close(j);
        }
        if (result == SerialLibrary::kPortBusy)
            portsBusy_.push_back(j);
        if (result == 0 || result == SerialLibrary::kPortBusy) {
            outComPortList[count++] = j;
            listed[j] = device;
        } else if (result == SerialLibrary::kAccessDenied) {
            portsDenied_.push_back(j);
        }
    }
    // Replacing the map wholesale drops ports that were not found this time, so they are probed
    // again on the next refresh.
    listed_ = std::move(listed);
    return count;
}

std::int32_t cComm::OpenComm(std::int32_t ComPort, std::int32_t Baudrate) {
    if (portState_.open)
        return kAlreadyOpen;
    // The rate and the result are kept for OpenFailureNotice.
    lastOpenBaud_ = Baudrate;
    lastOpenResult_ = TryOpen(ComPort, Baudrate);
    return lastOpenResult_;
}

std::int32_t cComm::TryOpen(std::int32_t ComPort, std::int32_t Baudrate) {
    portState_.port = ComPort;
    const std::int32_t code = LineSettings::GetBaudCode(Baudrate);
    portState_.baudCode = static_cast<std::int16_t>(code);
    if (code == -1)
        return kUnknownBaud;
    const int opened = library_.sio_open(portState_.port);
    if (opened != 0) {
        // Each failing step closes the port before returning, and portState_.open stays false, so
        // PortOpen never reports a half-set-up port.
        library_.sio_close(portState_.port);
        return opened == SerialLibrary::kPortBusy ? kPortBusy : kOpenFailed;
    }
    if (const int setup = SetupPort(); setup != kOpened) {
        library_.sio_close(portState_.port);
        return setup;
    }
    portState_.open = true;
    echo_.Forget();
    // Bytes that were waiting before the open are news too.
    ReadArrived();
    return kOpened;
}

std::int32_t cComm::SetupPort() {
    const int mode = portState_.parity | portState_.dataBits | portState_.stopBits;
    // For example, hwFlow 1 with swFlow 0 gives 3, and both at 1 give 15.
    const int flow = (portState_.hwFlow == 1 ? 3 : 0) | (portState_.swFlow == 1 ? 12 : 0);
    const int port = portState_.port;
    if (const int line = library_.sio_ioctl(port, portState_.baudCode, mode); line != 0)
        return line == SerialLibrary::kRateRefused ? kRateRefused : kOpenFailed;
    if (library_.sio_flowctrl(port, flow) != 0)
        return kOpenFailed;
    if (library_.sio_DTR(port, portState_.dtrState) != 0)
        return kOpenFailed;
    // RTS is set by hand only when hardware flow is off.
    if (portState_.hwFlow == 0 && library_.sio_RTS(port, portState_.rtsState) != 0)
        return kOpenFailed;
    // A port that cannot tell its rate is not usable: the timeouts below
    // are derived from it.
    const int baud = library_.sio_getbaud(port);
    if (baud <= 0)
        return kOpenFailed;
    // At 9600 baud, 1000/9600 ≈ 0.104 rounds to 0, is raised to 1 and tripled to 3, so the 100 ms
    // floor applies. The floor decides for every rate above 29 baud; at 29 baud, 34 × 3 gives 102.
    double timeout = std::nearbyint(1000.0 / baud); // ties to even
    timeout = std::max(timeout, 1.0) * 3;
    timeout = std::max(timeout, 100.0);
    library_.sio_SetWriteTimeouts(port, static_cast<int>(timeout));
    return kOpened;
}

// A burst already read is still reported once its silence has passed.
void cComm::CloseComm() {
    library_.sio_close(portState_.port);
    portState_.open = false;
    echo_.Forget();
}

bool cComm::SendData(const ByteArray& arrData) {
    const int port = portState_.port;
    int saved = 0;
    // The saved timeout is restored after the write, so this longer one does not carry over to
    // other writes. When the port has gone, the restore is skipped because the port is already
    // closed.
    library_.sio_GetWriteTimeouts(port, saved);
    const int baud = library_.sio_getbaud(port);
    int timeout = kFallbackSendTimeoutMs;
    if (baud > 0) {
        const double bitTime = std::max(1000.0 / baud, 1.0);
        // This allows two bit times per byte for 256 bytes, with a bit time of at least 1 ms. Any
        // rate of 1000 baud and up gives 512 ms; at 300 baud, 3.33 × 512 rounds to 1707 ms.
        timeout = static_cast<int>(std::nearbyint(bitTime * 256 * 2));
    }
    library_.sio_SetWriteTimeouts(port, timeout);
    const int written = library_.sio_write(port, reinterpret_cast<const char*>(arrData.data()),
                                           static_cast<int>(arrData.size()));
    if (ClosedIfGone(written))
        return false;
    library_.sio_SetWriteTimeouts(port, saved);
    emit OnSend(arrData);
    // A short write still emits OnSend with the whole frame, but returns false.
    return written == static_cast<int>(arrData.size());
}

bool cComm::ClosedIfGone(int result) {
    // Other results, or a port already closed, change nothing, so the close and OnPortGone happen
    // once per loss.
    if (result != SerialLibrary::kPortGone || !portState_.open)
        return false;
    CloseComm();
    emit OnPortGone();
    return true;
}

void cComm::LibraryReadyRead(int port) {
    // News for another port, or arriving while no port is open, is ignored.
    if (portState_.open && port == portState_.port)
        ReadArrived();
}

void cComm::ReadArrived() {
    bool arrived = false;
    int n = kReadBuffSize;
    // A read that fills the buffer may have left more behind.
    while (n == kReadBuffSize) {
        n = library_.sio_read(portState_.port, readBuff_.data(), kReadBuffSize);
        // Zero bytes or an error ends the loop. With 1500 bytes waiting, reads of 1024 and then
        // 476 take them all.
        if (ClosedIfGone(n) || n <= 0)
            break;
        arrived = true;
        // Bytes beyond the buffer are dropped: the buffer never grows and
        // nothing is written past its end.
        const int kept = std::min(n, kDataBuffSize - dataLen_);
        if (kept > 0) {
            std::memcpy(dataBuff_.data() + dataLen_, readBuff_.data(),
                        static_cast<std::size_t>(kept));
            dataLen_ += kept;
        }
    }
    if (!arrived)
        return;
    recvIdle_ = false;
    // Off and on again: the silence is counted from this read.
    if (silenceTimer_) {
        silenceTimer_->SetEnabled(false);
        silenceTimer_->SetEnabled(true);
    }
}

void cComm::SilenceElapsed() {
    StopSilenceTimer();
    // A tick with no burst pending reports nothing, so each burst gives at most one OnComm.
    if (recvIdle_)
        return;
    recvIdle_ = true;
    emit OnComm();
}

void cComm::StopSilenceTimer() {
    if (silenceTimer_)
        silenceTimer_->SetEnabled(false);
}

ByteArray cComm::GetData() {
    const int count = std::max(dataLen_, 1);
    ByteArray copy(dataBuff_.begin(), dataBuff_.begin() + count);
    dataLen_ = 0;
    return copy;
}

int cComm::DiscardInput() {
    // Bytes held here count, plus what ClearInput reports. A negative result adds nothing, and
    // kPortGone closes the port.
    int dropped = dataLen_;
    dataLen_ = 0;
    recvIdle_ = true;
    StopSilenceTimer();
    if (portState_.open) {
        const int n = library_.ClearInput(portState_.port);
        if (n > 0)
            dropped += n;
        ClosedIfGone(n);
    }
    return dropped;
}

QString cComm::DevicePath(int port) const {
    return library_.DevicePath(port);
}

PortFacts cComm::Facts(int port) const {
    return library_.Facts(port);
}

QString cComm::LastError() const {
    return library_.LastErrorText(portState_.port);
}

QString cComm::BusyNotice(int port) const {
    return PortBusyMessage(library_.DevicePath(port), library_.HolderPid(port));
}

QString cComm::OpenFailureNotice() const {
    switch (lastOpenResult_) {
    case kPortBusy:
        return BusyNotice(portState_.port);
    case kRateRefused:
        return RateRefusedMessage(library_.DevicePath(portState_.port), lastOpenBaud_, LastError());
    default:
        return {};
    }
}

int cComm::LineRate() const {
    return portState_.open ? library_.sio_getbaud(portState_.port) : 0;
}
