#pragma once

#include "ByteArray.h"
#include "EchoMemory.h"
#include "PortFacts.h"
#include "PortMap.h"

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <map>
#include <vector>

class SerialLibrary;
class UiTimer;

// Owns one serial port. Reads whenever the serial layer says bytes may have
// come, and reports a burst once GapTime ms have passed without a byte,
// timed by a single-shot timer its owner lends it and that it restarts with
// every read. Nothing ticks while no burst is pending.
class cComm : public QObject {
    Q_OBJECT
public:
    // OpenComm results.
    static constexpr std::int32_t kOpened = 0;
    static constexpr std::int32_t kOpenFailed = 1;
    static constexpr std::int32_t kAlreadyOpen = 2;
    static constexpr std::int32_t kUnknownBaud = 3;
    // Another program holds the port's lock.
    static constexpr std::int32_t kPortBusy = 4;
    // The driver would not set the rate.
    static constexpr std::int32_t kRateRefused = 5;
    // The device is there, but this user may not open it.
    static constexpr std::int32_t kAccessDenied = 6;

    static constexpr int kReadBuffSize = 1024;
    static constexpr int kDataBuffSize = 20480;
    static constexpr int kMaxPortNumber = kHighestComNumber;
    // Silence that ends a burst.
    static constexpr int kGapTimeMs = 100;

    explicit cComm(SerialLibrary& library, QObject* parent = nullptr);
    ~cComm() override;

    // Takes the timer as the burst's silence timer: stopped, GapTime.
    void InitObject(UiTimer* oFrmTimer);
    std::int32_t GetComPortList(std::vector<std::int32_t>& outComPortList);
    // The ports the last GetComPortList found present but not open to this
    // user for lack of rights.
    const std::vector<std::int32_t>& PortsDenied() const { return portsDenied_; }
    // The ports the last listing found held by another program. They are
    // listed: once that program lets go, they open.
    const std::vector<std::int32_t>& PortsBusy() const { return portsBusy_; }
    // GetComPortList once adapters may have come or gone: the serial layer
    // looks again, and only devices not listed last time are opened to try
    // them, so that the look stays quick while a person waits on it.
    std::int32_t RefreshComPortList(std::vector<std::int32_t>& outComPortList);
    std::int32_t OpenComm(std::int32_t ComPort, std::int32_t Baudrate);
    void CloseComm();
    // True when the whole frame went out within the write timeout.
    bool SendData(const ByteArray& arrData);
    ByteArray GetData();
    // The bytes GetData would return, left in place (none when none came).
    ByteArray Peek() const;

    // Drops every byte received but not fetched, including all the port
    // and the system still hold, and cancels a pending burst report.
    // Returns the number of bytes seen dropped.
    int DiscardInput();

    std::int32_t DataLen() const { return dataLen_; }
    // Bytes have come and the silence that ends their burst has not.
    bool BurstPending() const { return !recvIdle_; }
    bool PortOpen() const { return portState_.open; }
    // The port number last opened or tried.
    std::int32_t Port() const { return portState_.port; }
    // The device behind COMn, for tooltips.
    QString DevicePath(int port) const;
    // Whether COMn's device is there now, without opening it.
    bool DevicePresent(int port) const;
    // What the system knows of COMn's adapter, for telling adapters apart.
    PortFacts Facts(int port) const;
    // The serial layer's reason for the last failure on the current port.
    QString LastError() const;
    // The monitor line that names the holder of a busy port.
    QString BusyNotice(int port) const;
    // Why the last OpenComm failed, as a monitor line, where a person can act
    // on it (port busy, rate refused); empty otherwise.
    QString OpenFailureNotice() const;
    // The open port's rate in bits per second; 0 with no port open.
    int LineRate() const;
    // Whether the open port echoes what is sent; forgotten on open and close.
    EchoMemory& Echo() { return echo_; }

signals:
    void OnComm();
    // Bytes have come: DataLen grew.
    void Received();
    void OnSend(const ByteArray& SendBytes);
    // The device went away while the port was open; the port is closed now.
    void OnPortGone();

private:
    struct PortStateRecord {
        bool open = false;
        std::int32_t port = 1;
        std::int16_t baudCode = 12;
        std::int16_t parity = 0;
        std::int16_t dataBits = 3;
        std::int16_t stopBits = 0;
        std::int16_t hwFlow = 0;
        std::int16_t swFlow = 0;
        std::int16_t dtrState = 1;
        std::int16_t rtsState = 1;
    };

    // OpenComm once the port is known to be closed.
    std::int32_t TryOpen(std::int32_t ComPort, std::int32_t Baudrate);
    // kOpened, or the failure OpenComm reports.
    std::int32_t SetupPort();
    // trustListed: a port listed last time on the same device counts as
    // openable while the device is there, without opening it again.
    std::int32_t ListPorts(std::vector<std::int32_t>& outComPortList, bool trustListed);
    // The serial layer has news of `port`.
    void LibraryReadyRead(int port);
    // Takes in everything that has arrived.
    void ReadArrived();
    void SilenceElapsed();
    void StopSilenceTimer();
    // Closes the port when a library result says its device has gone;
    // true if it had.
    bool ClosedIfGone(int result);

    SerialLibrary& library_;

    std::vector<char> readBuff_;
    bool recvIdle_ = true;
    ByteArray dataBuff_;
    std::int32_t dataLen_ = 0;
    std::vector<std::int32_t> portsDenied_;
    std::vector<std::int32_t> portsBusy_;
    std::int32_t lastOpenResult_ = kOpened;
    std::int32_t lastOpenBaud_ = 0;
    // The device of each port the last listing found open to us.
    std::map<std::int32_t, QString> listed_;
    PortStateRecord portState_;
    EchoMemory echo_;
    QPointer<UiTimer> silenceTimer_;
};
