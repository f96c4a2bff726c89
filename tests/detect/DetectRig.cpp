/*
 * Stands in for the window during a search: the fake library's write hook hands each request to
 * Answer, which schedules an echo and any matching module's reply on the virtual clock after the
 * time those bytes take on the line. FireTimer1, DeliverBurst and RunVirtual then drive that clock
 * until their own condition holds or the limit passes.
 */
#include "DetectRig.h"

#include "TestBytes.h"

#include <QCoreApplication>

#include <cmath>

namespace {

// Counts ten bit times per byte and rounds up, so 8 bytes at 9600 baud take 80000/9600 = 8.33,
// giving 9 ms.
std::uint32_t LineMs(int bytes, int baud) {
    return static_cast<std::uint32_t>(std::ceil(bytes * 10 * 1000.0 / baud));
}

} // namespace

DetectRig::DetectRig() {
    comm.InitObject(&silence);
    QObject::connect(&Timer1, &UiTimer::Tick, &Timer1, [this] { Timer1.SetEnabled(false); });
    QObject::connect(&comm, &cComm::OnComm, &comm, [this] { reported_ = true; });
    lib.onWrite = [this](int port, const QByteArray& bytes) { Answer(port, bytes); };
    // The window subscribes to its reply timer before the port object takes its own.
    clock.Play(Timer1);
    clock.Play(silence);
}

void DetectRig::Answer(int port, const QByteArray& request) {
    const int baud = lib.sio_getbaud(port);
    const int len = static_cast<int>(request.size());
    if (echo)
        clock.After(LineMs(len, baud), [this, request] { lib.Queue(request); });
    // A module answers only on its own port at its own rate; an 8-byte probe with a 15-byte answer
    // at 9600 baud arrives 9 + 5 + 16 = 30 ms after the write.
    for (const Module& m : modules)
        if (m.port == port && m.baud == baud)
            clock.After(LineMs(len, baud) + static_cast<std::uint32_t>(m.turnaroundMs) +
                            LineMs(static_cast<int>(m.answer.size()), baud),
                        [this, answer = m.answer] { lib.Queue(answer); });
}

bool DetectRig::FireTimer1() {
    if (!Timer1.Enabled())
        return false;
    Timer1.Fire();
    // A trial's steps after its pauses: the events already waiting run first.
    for (int pause = 0; pause < 2; ++pause)
        QCoreApplication::sendPostedEvents();
    return true;
}

bool DetectRig::DeliverBurst(std::uint32_t limitMs) {
    // Cleared first so that a burst reported earlier does not end this run at once.
    reported_ = false;
    return clock.RunUntil([this] { return reported_; }, limitMs);
}

void DetectRig::RunVirtual(std::uint32_t limitMs) {
    // Stops only once both hold, so replies still scheduled are delivered even after Timer1 has
    // stopped.
    clock.RunUntil([this] { return !Timer1.Enabled() && !clock.ActionsPending(); }, limitMs);
}

QStringList Timeouts(int port, const QList<int>& rates) {
    QStringList lines;
    for (int rate : rates)
        lines << QStringLiteral("开始检测: COM-%1, 波特率 = %2").arg(port).arg(rate)
              << QStringLiteral("完成检测: COM-%1, 波特率 = %2, 通讯超时").arg(port).arg(rate);
    return lines;
}

QByteArray ModuleAnswer() {
    return Framed(QStringLiteral("00 03 0A 00 FA 01 04 01 2C 00 00 00 01"));
}
