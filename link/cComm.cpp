#include "cComm.h"

#include "LineSettings.h"
#include "SerialLibrary.h"
#include "TickCounter.h"
#include "UiTimer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kPollIntervalMs = 50;
// SendData's write timeout when the port cannot tell its rate: that of 1200 baud and up.
constexpr int kFallbackSendTimeoutMs = 512;

} // namespace

cComm::cComm(SerialLibrary& library, TickCounter& ticks, QObject* parent)
    : QObject(parent), library_(library), ticks_(ticks) {
    LineSettings::InitTables();
    GapTime = 100;
    ReadBuff.assign(kReadBuffSize, 0);
    DataBuff.assign(kDataBuffSize, 0);
    PortState = PortStateRecord{};
    RecvIdle = true;
}

cComm::~cComm() {
    if (oTimer)
        oTimer->SetEnabled(false);
    CloseComm();
}

void cComm::InitObject(UiTimer* oFrmTimer) {
    if (oTimer)
        disconnect(oTimer, nullptr, this, nullptr);
    oFrmTimer->SetEnabled(false);
    oFrmTimer->SetInterval(kPollIntervalMs);
    oTimer = oFrmTimer;
    connect(oTimer, &UiTimer::Tick, this, &cComm::Poll);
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
    PortsDenied_.clear();
    std::map<std::int32_t, QString> listed;
    std::int32_t count = 0;
    for (int j = 1; j <= kMaxPortNumber; ++j) {
        const QString device = library_.DevicePath(j);
        const auto before = Listed_.find(j);
        const bool known = trustListed && before != Listed_.end() && before->second == device;
        int result = -1;
        if (known) {
            result = library_.DevicePresent(j) ? 0 : -1;
        } else {
            result = library_.sio_open(j);
            library_.sio_close(j);
        }
        if (result == 0) {
            outComPortList[count++] = j;
            listed[j] = device;
        } else if (result == SerialLibrary::kAccessDenied) {
            PortsDenied_.push_back(j);
        }
    }
    Listed_ = std::move(listed);
    return count;
}

std::int32_t cComm::OpenComm(std::int32_t ComPort, std::int32_t Baudrate) {
    if (PortState.PortOpen)
        return kAlreadyOpen;
    PortState.Port = ComPort;
    const std::int32_t code = LineSettings::GetBaudCode(Baudrate);
    PortState.BaudCode = static_cast<std::int16_t>(code);
    if (code == -1)
        return kUnknownBaud;
    if (oTimer)
        oTimer->SetEnabled(false);
    if (library_.sio_open(PortState.Port) != 0) {
        library_.sio_close(PortState.Port);
        return kOpenFailed;
    }
    if (!SetupPort()) {
        library_.sio_close(PortState.Port);
        return kOpenFailed;
    }
    PortState.PortOpen = true;
    echo_.Forget();
    if (oTimer)
        oTimer->SetEnabled(true);
    return kOpened;
}

bool cComm::SetupPort() {
    const int mode = PortState.Parity | PortState.DataBits | PortState.StopBits;
    const int flow = (PortState.HwFlow == 1 ? 3 : 0) | (PortState.SwFlow == 1 ? 12 : 0);
    const int port = PortState.Port;
    if (library_.sio_ioctl(port, PortState.BaudCode, mode) != 0)
        return false;
    if (library_.sio_flowctrl(port, flow) != 0)
        return false;
    if (library_.sio_DTR(port, PortState.DtrState) != 0)
        return false;
    if (PortState.HwFlow == 0 && library_.sio_RTS(port, PortState.RtsState) != 0)
        return false;
    // A port that cannot tell its rate is not usable: the timeouts below
    // are derived from it.
    const int baud = library_.sio_getbaud(port);
    if (baud <= 0)
        return false;
    double timeout = std::nearbyint(1000.0 / baud); // ties to even
    timeout = std::max(timeout, 1.0) * 3;
    timeout = std::max(timeout, 100.0);
    library_.sio_SetWriteTimeouts(port, static_cast<int>(timeout));
    return true;
}

void cComm::CloseComm() {
    library_.sio_close(PortState.Port);
    PortState.PortOpen = false;
    echo_.Forget();
}

bool cComm::SendData(const ByteArray& arrData) {
    const int port = PortState.Port;
    int saved = 0;
    library_.sio_GetWriteTimeouts(port, saved);
    const int baud = library_.sio_getbaud(port);
    int timeout = kFallbackSendTimeoutMs;
    if (baud > 0) {
        const double bitTime = std::max(1000.0 / baud, 1.0);
        timeout = static_cast<int>(std::nearbyint(bitTime * 256 * 2));
    }
    library_.sio_SetWriteTimeouts(port, timeout);
    const int written = library_.sio_write(port, reinterpret_cast<const char*>(arrData.data()),
                                           static_cast<int>(arrData.size()));
    if (ClosedIfGone(written))
        return false;
    library_.sio_SetWriteTimeouts(port, saved);
    emit OnSend(arrData);
    return written == static_cast<int>(arrData.size());
}

bool cComm::ClosedIfGone(int result) {
    if (result != SerialLibrary::kPortGone || !PortState.PortOpen)
        return false;
    CloseComm();
    emit OnPortGone();
    return true;
}

void cComm::Poll() {
    const int n = library_.sio_read(PortState.Port, ReadBuff.data(), kReadBuffSize);
    ClosedIfGone(n);
    if (n > 0) {
        // Bytes beyond the buffer are dropped: the buffer never grows and
        // nothing is written past its end.
        const int room = kDataBuffSize - DataLen_;
        const int kept = std::min(std::min(n, kReadBuffSize), room);
        if (kept > 0) {
            std::memcpy(DataBuff.data() + DataLen_, ReadBuff.data(),
                        static_cast<std::size_t>(kept));
            DataLen_ += kept;
        }
        RecvIdle = false;
        LastRecvTick = ticks_.GetTickCount();
    }
    if (RecvIdle)
        return;
    const std::uint32_t elapsed = ticks_.GetTickCount() - LastRecvTick;
    if (elapsed > GapTime) {
        RecvIdle = true;
        emit OnComm();
    }
}

ByteArray cComm::GetData() {
    const int count = std::max(DataLen_, 1);
    ByteArray copy(DataBuff.begin(), DataBuff.begin() + count);
    DataLen_ = 0;
    return copy;
}

int cComm::DiscardInput() {
    int dropped = DataLen_;
    DataLen_ = 0;
    RecvIdle = true;
    if (PortState.PortOpen) {
        const int n = library_.ClearInput(PortState.Port);
        if (n > 0)
            dropped += n;
        ClosedIfGone(n);
    }
    return dropped;
}

QString cComm::DevicePath(int port) const {
    return library_.DevicePath(port);
}

QString cComm::LastError() const {
    return library_.LastErrorText(PortState.Port);
}

int cComm::LineRate() const {
    return PortState.PortOpen ? library_.sio_getbaud(PortState.Port) : 0;
}
