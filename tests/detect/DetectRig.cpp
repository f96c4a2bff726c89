#include "DetectRig.h"

#include "TestBytes.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr std::uint32_t kPollMs = 50;

std::uint32_t LineMs(int bytes, int baud) {
    return static_cast<std::uint32_t>(std::ceil(bytes * 10 * 1000.0 / baud));
}

} // namespace

DetectRig::DetectRig() {
    comm.InitObject(&poll);
    QObject::connect(&Timer1, &UiTimer::Tick, &Timer1, [this] { Timer1.SetEnabled(false); });
    QObject::connect(&comm, &cComm::OnComm, &comm, [this] { reported_ = true; });
    lib.onWrite = [this](int port, const QByteArray& bytes) { Answer(port, bytes); };
}

void DetectRig::Answer(int port, const QByteArray& request) {
    const int baud = lib.sio_getbaud(port);
    const int len = static_cast<int>(request.size());
    if (echo)
        landings_.push_back({ticks.now + LineMs(len, baud), request});
    for (const Module& m : modules)
        if (m.port == port && m.baud == baud)
            landings_.push_back({ticks.now + LineMs(len, baud) + m.turnaroundMs +
                                     LineMs(static_cast<int>(m.answer.size()), baud),
                                 m.answer});
}

void DetectRig::LandDue(bool all) {
    auto due = [&](const Landing& l) { return all || l.at <= ticks.now; };
    for (const Landing& l : landings_)
        if (due(l))
            lib.Queue(l.bytes);
    landings_.erase(std::remove_if(landings_.begin(), landings_.end(), due), landings_.end());
}

bool DetectRig::FireTimer1() {
    if (!Timer1.Enabled())
        return false;
    Timer1.Fire();
    return true;
}

void DetectRig::DeliverBurst() {
    LandDue(true);
    poll.Fire();
    ticks.Advance(150);
    poll.Fire();
}

void DetectRig::RunVirtual(std::uint32_t limitMs) {
    // Virtual time stays far below the sentinel in every test.
    constexpr std::uint32_t kNever = UINT32_MAX;
    const std::uint32_t end = ticks.now + limitMs;
    std::uint32_t timerDue =
        Timer1.Enabled() ? ticks.now + static_cast<std::uint32_t>(Timer1.Interval()) : kNever;
    std::uint32_t pollDue = poll.Enabled() ? ticks.now + kPollMs : kNever;
    while (timerDue != kNever || !landings_.empty()) {
        std::uint32_t next = std::min({end + 1, timerDue, pollDue});
        for (const Landing& l : landings_)
            next = std::min(next, l.at);
        if (next > end)
            return;
        ticks.now = next;
        LandDue(false);
        reported_ = false;
        // On a tie the reply timer goes first: the hardest case for a reply wait.
        if (timerDue == next) {
            timerDue = kNever;
            Timer1.Fire();
            // A trial's open restarts the poll timer, a failed open stops it.
            if (comm.PortOpen())
                pollDue = next + kPollMs;
            if (!poll.Enabled())
                pollDue = kNever;
        } else if (pollDue == next) {
            poll.Fire();
            pollDue = next + kPollMs;
        } else {
            continue;
        }
        // Whoever handled the tick or the burst report may have restarted Timer1.
        if (Timer1.Enabled() && (reported_ || timerDue == kNever))
            timerDue = next + static_cast<std::uint32_t>(Timer1.Interval());
        else if (!Timer1.Enabled())
            timerDue = kNever;
    }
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
