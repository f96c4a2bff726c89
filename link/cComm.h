#pragma once

#include "ByteArray.h"
#include "EchoMemory.h"

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <map>
#include <vector>

class SerialLibrary;
class TickCounter;
class UiTimer;

// Owns one serial port. Polls it every 50 ms on a timer its owner lends it
// and reports a burst once more than GapTime ms of silence have passed.
class cComm : public QObject {
    Q_OBJECT
public:
    // OpenComm results.
    static constexpr std::int32_t kOpened = 0;
    static constexpr std::int32_t kOpenFailed = 1;
    static constexpr std::int32_t kAlreadyOpen = 2;
    static constexpr std::int32_t kUnknownBaud = 3;

    static constexpr int kReadBuffSize = 1024;
    static constexpr int kDataBuffSize = 20480;
    static constexpr int kMaxPortNumber = 100;

    explicit cComm(SerialLibrary& library, TickCounter& ticks, QObject* parent = nullptr);
    ~cComm() override;

    void InitObject(UiTimer* oFrmTimer);
    std::int32_t GetComPortList(std::vector<std::int32_t>& outComPortList);
    // The ports the last GetComPortList found present but not open to this
    // user for lack of rights.
    const std::vector<std::int32_t>& PortsDenied() const { return PortsDenied_; }
    // GetComPortList once adapters may have come or gone: the serial layer
    // looks again, and only devices not listed last time are opened to try
    // them, so that the look stays quick while a person waits on it.
    std::int32_t RefreshComPortList(std::vector<std::int32_t>& outComPortList);
    std::int32_t OpenComm(std::int32_t ComPort, std::int32_t Baudrate);
    void CloseComm();
    // True when the whole frame went out within the write timeout.
    bool SendData(const ByteArray& arrData);
    ByteArray GetData();

    // Drops every byte received but not fetched, including all the port
    // and the system still hold, and cancels a pending burst report.
    // Returns the number of bytes seen dropped.
    int DiscardInput();

    std::int32_t DataLen() const { return DataLen_; }
    bool PortOpen() const { return PortState.PortOpen; }
    // The device behind COMn, for tooltips.
    QString DevicePath(int port) const;
    // The serial layer's reason for the last failure on the current port.
    QString LastError() const;
    // The open port's rate in bits per second; 0 with no port open.
    int LineRate() const;
    // Whether the open port echoes what is sent; forgotten on open and close.
    EchoMemory& Echo() { return echo_; }

signals:
    void OnComm();
    void OnSend(const ByteArray& SendBytes);
    // The device went away while the port was open; the port is closed now.
    void OnPortGone();

private:
    struct PortStateRecord {
        bool PortOpen = false;
        std::int32_t Port = 1;
        std::int16_t BaudCode = 12;
        std::int16_t Parity = 0;
        std::int16_t DataBits = 3;
        std::int16_t StopBits = 0;
        std::int16_t HwFlow = 0;
        std::int16_t SwFlow = 0;
        std::int16_t DtrState = 1;
        std::int16_t RtsState = 1;
    };

    bool SetupPort();
    // trustListed: a port listed last time on the same device counts as
    // openable while the device is there, without opening it again.
    std::int32_t ListPorts(std::vector<std::int32_t>& outComPortList, bool trustListed);
    void Poll();
    // Closes the port when a library result says its device has gone;
    // true if it had.
    bool ClosedIfGone(int result);

    SerialLibrary& library_;
    TickCounter& ticks_;

    std::vector<char> ReadBuff;
    std::uint32_t LastRecvTick = 0;
    bool RecvIdle = true;
    std::uint32_t GapTime = 100;
    ByteArray DataBuff;
    std::int32_t DataLen_ = 0;
    std::vector<std::int32_t> PortsDenied_;
    // The device of each port the last listing found open to us.
    std::map<std::int32_t, QString> Listed_;
    PortStateRecord PortState;
    EchoMemory echo_;
    QPointer<UiTimer> oTimer;
};
