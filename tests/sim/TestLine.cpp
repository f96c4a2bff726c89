/*
 * Gives the tests a raw, nonblocking descriptor on the simulator's link at a chosen standard rate,
 * with timed reads that note when each byte came in. Open closes any earlier descriptor, opens the
 * path and applies SetRate; Write, Read, ReadUntilQuiet and Ask all use that one descriptor. Read
 * rebuilds arrivals_ on every call, and ReadUntilQuiet and Ask both go through Read, so
 * ArrivalTimes reflects only the most recent Read. StartSimOnLine starts a simulator and opens
 * this line on its link, returning nullptr if either step fails.
 */
#include "TestLine.h"

#include "SimProcess.h"
#include "TestBytes.h"

#include <QFile>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Any rate not listed, such as 56000, maps to B0, which SetRate takes as a refusal.
speed_t SpeedOf(int rate) {
    switch (rate) {
    case 300:
        return B300;
    case 600:
        return B600;
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B0;
    }
}

} // namespace

TestLine::~TestLine() {
    Close();
}

// O_NOCTTY keeps the link from becoming the test's controlling terminal; with O_NONBLOCK, Read
// waits in poll rather than in read.
bool TestLine::Open(const QString& path, int rate) {
    Close();
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    // When the rate is refused the descriptor stays open; the next Open or the destructor closes
    // it.
    return fd_ >= 0 && SetRate(rate);
}

bool TestLine::SetRate(int rate) {
    termios tio{};
    if (fd_ < 0 || SpeedOf(rate) == B0 || tcgetattr(fd_, &tio) != 0)
        return false;
    // Raw mode turns off echo, line editing and character translation, so frame bytes pass through
    // unchanged; both directions get the same speed, applied at once with TCSANOW.
    cfmakeraw(&tio);
    cfsetispeed(&tio, SpeedOf(rate));
    cfsetospeed(&tio, SpeedOf(rate));
    return tcsetattr(fd_, TCSANOW, &tio) == 0;
}

void TestLine::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

// Loops because write may accept only part of the buffer; it stops without a report on an error or
// a zero return, so some bytes may be left unsent.
void TestLine::Write(const ByteArray& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

// Every pass polls only for the time left until one fixed deadline, so timeoutMs bounds the whole
// call; a timeout, a poll error or an empty read ends it early with whatever has arrived.
ByteArray TestLine::Read(std::size_t want, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds(timeoutMs);
    ByteArray out;
    arrivals_.clear();
    while (out.size() < want) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            break;
        pollfd pfd{fd_, POLLIN, 0};
        if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0)
            break;
        std::uint8_t buffer[256];
        // Never reads past want, so any later bytes stay queued for the next call.
        const ssize_t n = ::read(fd_, buffer, std::min(sizeof buffer, want - out.size()));
        if (n <= 0)
            break;
        out.insert(out.end(), buffer, buffer + n);
        const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        // All bytes taken by one read share one timestamp, so a 9-byte reply read in two chunks
        // shows only two distinct times.
        arrivals_.insert(arrivals_.end(), static_cast<std::size_t>(n), at);
    }
    return out;
}

// Each inner Read waits at most quietMs, and an empty one means the line has gone quiet; the
// deadline is checked only between reads, so the call can run one quietMs past timeoutMs.
ByteArray TestLine::ReadUntilQuiet(int quietMs, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    ByteArray out;
    while (Clock::now() < deadline) {
        const ByteArray more = Read(4096, quietMs);
        if (more.empty())
            break;
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

// want must count the reply's CRC bytes; the callers pass the size of the framed reply.
ByteArray TestLine::Ask(const QString& commandText, std::size_t want, int timeoutMs) {
    Write(FramedBytes(commandText));
    return Read(want, timeoutMs);
}

std::unique_ptr<SimProcess> StartSimOnLine(const QStringList& args, TestLine& line, int rate) {
    auto sim = std::make_unique<SimProcess>(args);
    if (!sim->Start()) {
        qWarning("%s", qPrintable(sim->ErrorString()));
        return nullptr;
    }
    if (!line.Open(sim->LinkPath(), rate)) {
        qWarning("cannot open %s at %d", qPrintable(sim->LinkPath()), rate);
        return nullptr;
    }
    return sim;
}
