#pragma once

#include "SerialLibrary.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>

// A scripted serial library. Records every call as text ("sio_open(1)",
// "sio_ioctl(1,12,3)") and answers from tables the test sets up. Like the
// real layer it refuses reads, writes and input clears on a port it has
// not open.
class FakeSerialLibrary : public SerialLibrary {
    Q_OBJECT
public:
    // Port numbers that sio_open accepts.
    std::set<int> openable;
    // Ports whose lock a live program holds, with its PID: opening them
    // reports kPortBusy.
    std::map<int, qint64> busy;
    // Rates the driver refuses: sio_ioctl reports kRateRefused with RefusedText().
    std::set<int> refusedRates;
    // Results of the set-up calls, 0 unless a test says otherwise.
    int ioctlResult = 0, flowResult = 0, dtrResult = 0, rtsResult = 0;
    // What sio_getbaud answers; < 0 means "the rate sio_ioctl set".
    int getbaudOverride = -1;
    int writeTimeout = 0;
    // Chunks handed out by successive sio_read calls (one chunk per call, cut
    // to the buffer size); an empty queue reads nothing. Bytes put here
    // directly lie in the system unannounced; Queue() announces them.
    std::deque<QByteArray> incoming;
    // Every byte written, in order.
    QByteArray written;
    // Called after each sio_write with the bytes written, so a test can answer.
    std::function<void(int port, const QByteArray&)> onWrite;
    // When set, what sio_write returns instead of the count (nothing is written).
    std::optional<int> writeResult;
    // Devices pulled out: reads, writes and input clears on them report
    // kPortGone and opening fails, until the test plugs them in (erase).
    std::set<int> gone;
    QStringList calls;

    void ClearCalls() { calls.clear(); }
    // Bytes arrive: ReadyRead for every open port, at once when a test
    // queues them, from the event loop when the fake's own calls do (an
    // onWrite answer), as the real layer raises it.
    void Queue(const QByteArray& chunk);
    // A device pulled out or hung up: ReadyRead, as the real layer raises
    // it, and from now on reads, writes and input clears report kPortGone.
    void Pull(int port);
    bool IsOpen(int port) const { return opened.count(port) != 0; }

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
    QString DevicePath(int port) const override;
    QString LastErrorText(int port) const override;
    qint64 HolderPid(int port) const override;

    static QString RefusedText() { return QStringLiteral("Invalid argument"); }

    // The text LastErrorText gives once a gone device has been touched.
    static QString GoneText() { return QStringLiteral("No such device"); }

private:
    // kPortGone, with its text kept, for a device pulled out; else 0.
    int GoneResult(int port);
    void Announce(int port);

    // A call of the fake is under way.
    int depth_ = 0;
    std::set<int> opened;
    std::map<int, int> baudOfPort;
    std::map<int, QString> lastError;
};
