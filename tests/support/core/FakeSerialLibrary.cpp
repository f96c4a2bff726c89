/*
 * Implements the scripted serial library: every sio_ call except sio_read, and ClearInput, appends
 * a text record to calls, and results come from the public tables a test fills. Opening puts a
 * port in the private opened set, which reads, writes and input clears require. Ports in gone make
 * those calls fail with kPortGone and record GoneText as the port's last error. Queue and Pull
 * raise ReadyRead through Announce, which defers it to the event loop while depth_ shows an
 * onWrite callback is running inside sio_write.
 */
#include "FakeSerialLibrary.h"

#include "LineSettings.h"

#include <QScopedValueRollback>
#include <algorithm>
#include <cstring>

void FakeSerialLibrary::Queue(const QByteArray& chunk) {
    incoming.push_back(chunk);
    // A copy of opened, so a ReadyRead handler that closes or opens a port cannot invalidate the
    // loop; every open port is told.
    for (const int port : std::set<int>(opened))
        Announce(port);
}

void FakeSerialLibrary::Pull(int port) {
    // Marked gone before the announcement, so the handler's first read already reports kPortGone.
    gone.insert(port);
    Announce(port);
}

void FakeSerialLibrary::Announce(int port) {
    // depth_ above zero means an onWrite answer is running inside sio_write; the signal is then
    // queued, so the reader runs only after sio_write has returned.
    if (depth_ > 0)
        QMetaObject::invokeMethod(
            this, [this, port] { emit ReadyRead(port); }, Qt::QueuedConnection);
    else
        emit ReadyRead(port);
}

int FakeSerialLibrary::sio_open(int port) {
    calls << QStringLiteral("sio_open(%1)").arg(port);
    // Busy is checked first, so a held port reports kPortBusy even when it is not openable.
    if (busy.count(port))
        return kPortBusy;
    // Opening a port that is already open fails with -1.
    if (!openable.count(port) || opened.count(port) || GoneResult(port))
        return -1;
    // A successful open forgets any error text left from before.
    lastError.erase(port);
    opened.insert(port);
    return 0;
}

int FakeSerialLibrary::sio_close(int port) {
    calls << QStringLiteral("sio_close(%1)").arg(port);
    // Closing is accepted for any port, even one never opened.
    opened.erase(port);
    return 0;
}

int FakeSerialLibrary::sio_ioctl(int port, int baud, int mode) {
    calls << QStringLiteral("sio_ioctl(%1,%2,%3)").arg(port).arg(baud).arg(mode);
    const auto& table = LineSettings::BaudTable();
    // baud is an index into LineSettings::BaudTable, not a rate; an index out of range skips the
    // refusal check and the rate record.
    if (baud < 0 || baud >= static_cast<int>(table.size()))
        return ioctlResult;
    // Example: if the table entry at baud reads "19200" and refusedRates holds 19200, the call
    // returns kRateRefused and the port keeps its earlier rate.
    if (refusedRates.count(table[baud].Text.toInt())) {
        lastError[port] = RefusedText();
        return kRateRefused;
    }
    // The rate is recorded even when ioctlResult reports failure, so sio_getbaud answers it.
    baudOfPort[port] = table[baud].Text.toInt();
    return ioctlResult;
}

int FakeSerialLibrary::sio_flowctrl(int port, int mode) {
    calls << QStringLiteral("sio_flowctrl(%1,%2)").arg(port).arg(mode);
    return flowResult;
}

int FakeSerialLibrary::sio_DTR(int port, int mode) {
    calls << QStringLiteral("sio_DTR(%1,%2)").arg(port).arg(mode);
    return dtrResult;
}

int FakeSerialLibrary::sio_RTS(int port, int mode) {
    calls << QStringLiteral("sio_RTS(%1,%2)").arg(port).arg(mode);
    return rtsResult;
}

int FakeSerialLibrary::sio_getbaud(int port) {
    calls << QStringLiteral("sio_getbaud(%1)").arg(port);
    if (getbaudOverride >= 0)
        return getbaudOverride;
    const auto it = baudOfPort.find(port);
    // A port never given a rate reads 0.
    return it == baudOfPort.end() ? 0 : it->second;
}

int FakeSerialLibrary::sio_read(int port, char* buf, int len) {
    // Reads come with every arrival; recording them would drown the log.
    if (!opened.count(port))
        return -1;
    // Gone is checked after open, so a gone port that is not open reads -1.
    if (const int result = GoneResult(port))
        return result;
    if (incoming.empty())
        return 0;
    QByteArray& chunk = incoming.front();
    // At most one chunk per call: with chunks "abc" and "de" and len 2, successive reads give
    // "ab", "c", "de".
    const int n = std::min<int>(len, static_cast<int>(chunk.size()));
    std::memcpy(buf, chunk.constData(), static_cast<std::size_t>(n));
    chunk.remove(0, n);
    if (chunk.isEmpty())
        incoming.pop_front();
    return n;
}

int FakeSerialLibrary::sio_write(int port, const char* buf, int len) {
    calls << QStringLiteral("sio_write(%1,%2)").arg(port).arg(len);
    if (!opened.count(port))
        return -1;
    if (const int result = GoneResult(port))
        return result;
    // The result is returned before anything is recorded in written or passed to onWrite.
    if (writeResult)
        return *writeResult;
    const QByteArray bytes(buf, len);
    written += bytes;
    if (onWrite) {
        // depth_ is raised only for the callback and restored on the way out, so a Queue made by
        // the answer raises ReadyRead from the event loop.
        const QScopedValueRollback inCall(depth_, depth_ + 1);
        onWrite(port, bytes);
    }
    return len;
}

int FakeSerialLibrary::sio_SetWriteTimeouts(int port, int timeoutMs) {
    calls << QStringLiteral("sio_SetWriteTimeouts(%1,%2)").arg(port).arg(timeoutMs);
    // One timeout is kept for all ports; port is ignored.
    writeTimeout = timeoutMs;
    return 0;
}

int FakeSerialLibrary::sio_GetWriteTimeouts(int port, int& timeoutMs) {
    calls << QStringLiteral("sio_GetWriteTimeouts(%1)").arg(port);
    timeoutMs = writeTimeout;
    return 0;
}

int FakeSerialLibrary::ClearInput(int port) {
    calls << QStringLiteral("ClearInput(%1)").arg(port);
    if (!opened.count(port))
        return -1;
    if (const int result = GoneResult(port))
        return result;
    // Returns the bytes dropped: chunks "ab" and "cde" give 5.
    int dropped = 0;
    for (const QByteArray& chunk : incoming)
        dropped += static_cast<int>(chunk.size());
    incoming.clear();
    return dropped;
}

QString FakeSerialLibrary::DevicePath(int port) const {
    return QStringLiteral("/dev/fake%1").arg(port);
}

QString FakeSerialLibrary::LastErrorText(int port) const {
    const auto it = lastError.find(port);
    return it == lastError.end() ? QString() : it->second;
}

int FakeSerialLibrary::GoneResult(int port) {
    if (!gone.count(port))
        return 0;
    // Every touch of a gone port rewrites the text; sio_open reaches here only for an openable
    // port that is not already open.
    lastError[port] = GoneText();
    return kPortGone;
}

qint64 FakeSerialLibrary::HolderPid(int port) const {
    const auto it = busy.find(port);
    // 0 for a port not listed in busy.
    return it == busy.end() ? 0 : it->second;
}
