/*
 * Runs the virtual module's event loop over a pseudo-terminal. Each pass rereads the control file
 * when it is due, then polls the master until bytes arrive or until the earliest of the parser's
 * silence deadline, the next control poll and the next flood slice. Bytes go through
 * RtuFrameParser to the model, and the answer is paced out byte by byte at the line rate after a
 * turnaround delay. The active FaultSet, from the options and the control file, can alter, delay,
 * split or suppress answers. Signal handlers only set two flags, and every wait checks the stop
 * flag so that Run can close the link and return.
 */
#include "SimRunner.h"

#include "FrameCodec.h"

#include "LineRate.h"
#include "RegisterText.h"
#include "WrittenValues.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <time.h>
#include <unistd.h>

namespace {

// Set only from RequestStop and RequestReload, which may run in signal handlers, hence volatile
// sig_atomic_t; the loop reads and clears them.
volatile std::sig_atomic_t g_stop = 0;
volatile std::sig_atomic_t g_reload = 0;

constexpr std::int64_t kTurnaroundUs = 4'000; // module's own reaction time
constexpr std::int64_t kControlPollUs = 100'000;
constexpr std::int64_t kFloodSliceUs = 5'000;
constexpr std::int64_t kNobodyThereUs = 10'000; // re-check of a closed line, opens aside
constexpr std::size_t kMaxFloodChunk = 8192;    // a 5 ms slice at the fastest pace

std::int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// 10 bit times per byte: start, 8 data, stop.
std::int64_t ByteTimeAtUs(int rate) {
    // Example: 9600 baud gives 1041 us per byte. Callers pass a positive rate.
    return 10'000'000LL / rate;
}

bool IsWrite(const ByteArray& request) {
    return request[1] == ModbusFunction::kWriteRegister ||
           request[1] == ModbusFunction::kWriteRegisters;
}

// Rounds up to whole milliseconds, so that poll does not wake just short of the deadline and spin:
// 1500 us left gives 2 ms. A deadline already past gives 0.
int TimeoutMs(std::int64_t untilUs) {
    const std::int64_t left = untilUs - NowUs();
    return left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
}

} // namespace

void SimRunner::RequestStop() {
    g_stop = 1;
}
void SimRunner::RequestReload() {
    g_reload = 1;
}

// The parser starts at the model's line rate, and the random generator gets a fresh seed from
// std::random_device.
SimRunner::SimRunner(const SimConfig& config, LineLog& log)
    : config_(config), log_(log), model_(config.state, config.drift), link_(config.linkPath),
      parser_(model_.LineRate()), rng_(std::random_device{}()) {}

std::int64_t SimRunner::ByteTimeUs() const {
    return ByteTimeAtUs(model_.LineRate());
}

int SimRunner::Run() {
    QString error;
    if (!link_.Open(&error)) {
        log_.Note(LogTag::Info, error);
        return 1;
    }
    const ModuleState& s = model_.State();
    log_.Note(LogTag::Info,
              QStringLiteral("QX57 虚拟模块就绪: 链接 %1 -> %2, 站地址 %3, %4 波特, 控制文件 %5")
                  .arg(link_.LinkPath(), link_.SlavePath())
                  .arg(s.station)
                  .arg(model_.LineRate())
                  .arg(config_.controlPath.isEmpty() ? QStringLiteral("无") : config_.controlPath));
    // Start-up faults are applied only after the link has opened, so that an unplug fault can
    // close it.
    ApplyFaults(config_.faults);
    if (faults_ != FaultSet{})
        log_.Note(LogTag::Control, QStringLiteral("故障: ") + DescribeFaults(faults_));
    while (!g_stop)
        ServeOnce();
    link_.Close();
    log_.Note(LogTag::Info, QStringLiteral("退出, 链接已删除"));
    return 0;
}

void SimRunner::ServeOnce() {
    // A reload signal forces the file to be read and logged even if it has not changed.
    if (g_reload) {
        g_reload = 0;
        ReadControl(true);
    }
    if (NowUs() >= nextControlPollUs_) {
        ReadControl(false);
        nextControlPollUs_ = NowUs() + kControlPollUs;
    }
    // The link is closed while unplugged, so the loop just sleeps until the next control poll,
    // which may plug it back in.
    if (!link_.IsOpen()) { // unplugged: only the control file matters
        ::poll(nullptr, 0, TimeoutMs(nextControlPollUs_));
        return;
    }
    if (faults_.flood)
        Flood();
    // Wakes at the earliest of the control poll, the parser's silence deadline and, under flood,
    // the next noise slice.
    std::int64_t wakeUs = nextControlPollUs_;
    if (const auto idle = parser_.IdleDeadlineUs())
        wakeUs = std::min(wakeUs, *idle);
    if (faults_.flood)
        wakeUs = std::min(wakeUs, NowUs() + kFloodSliceUs);
    pollfd pfd{link_.MasterFd(), POLLIN, 0};
    const int ready = ::poll(&pfd, 1, TimeoutMs(wakeUs));
    if (ready < 0)
        return; // a signal; the next pass looks at the flags
    if (pfd.revents & POLLIN) {
        HearBytes();
    } else if (pfd.revents & POLLHUP) {
        // Nobody holds the line open. What was half heard is lost.
        parser_.Reset();
        // Waits up to 10 ms for the tool to open the slave again.
        link_.WaitForPeer(static_cast<int>(kNobodyThereUs / 1000));
    } else {
        // A timeout means the line was quiet, so the parser's silence deadline may now close a
        // frame.
        for (const auto& heard : parser_.Idle(NowUs()))
            Handle(heard);
    }
}

void SimRunner::HearBytes() {
    ByteArray bytes;
    std::uint8_t buffer[512];
    // Drains everything available; a read returning zero or an error ends the loop.
    for (;;) {
        const ssize_t n = ::read(link_.MasterFd(), buffer, sizeof buffer);
        if (n <= 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    if (bytes.empty())
        return;
    const std::int64_t now = NowUs();
    // The rate the tool has set on its side of the line.
    const auto rate = ReadLineRate(link_.MasterFd());
    // The echo comes before the rate check, so the tool hears its own bytes even when the rates
    // differ.
    if (faults_.adapterEcho)
        AdapterEcho(bytes, rate);
    if (rate != model_.LineRate()) {
        // A UART at another rate hears framing errors, never a frame.
        log_.Frame(LogTag::Ignored, bytes,
                   QStringLiteral("线路 %1 波特, 模块 %2 波特: 速率不符, 只是噪声")
                       .arg(rate.value_or(0))
                       .arg(model_.LineRate()));
        // A frame half heard before the mismatch cannot be completed, so the parser starts over.
        parser_.Reset();
        return;
    }
    for (const auto& heard : parser_.Feed(bytes, now))
        Handle(heard);
}

// A two-wire adapter's receiver listens to its own transmitter: every byte
// the tool sends comes back as it goes out, at the tool's own rate.
void SimRunner::AdapterEcho(const ByteArray& bytes, std::optional<int> lineRate) {
    // Falls back to the module's rate when the line rate is unknown or 0, which also keeps
    // ByteTimeAtUs from dividing by zero.
    const int rate = lineRate.value_or(0) > 0 ? *lineRate : model_.LineRate();
    if (Transmit(bytes, ByteTimeAtUs(rate)))
        log_.Frame(LogTag::Info, bytes, QStringLiteral("适配器回波 (故障 adapter-echo)"));
}

void SimRunner::Handle(const RtuFrameParser::Heard& heard) {
    switch (heard.kind) {
    case RtuFrameParser::Kind::Fragment:
        log_.Frame(LogTag::Ignored, heard.bytes, QStringLiteral("帧不完整, 丢弃"));
        return;
    case RtuFrameParser::Kind::BadCrc:
        log_.Frame(LogTag::Ignored, heard.bytes, QStringLiteral("CRC 错误, 不应答"));
        return;
    case RtuFrameParser::Kind::Frame:
        break;
    }
    // Station filtering comes after the CRC check, so frames for other stations are logged with
    // their meaning and then ignored.
    if (!model_.IsAddressedToMe(heard.bytes[0])) {
        log_.Frame(LogTag::Ignored, heard.bytes,
                   DescribeRequest(heard.bytes) + QStringLiteral(" (不是本站)"));
        return;
    }
    log_.Frame(LogTag::Heard, heard.bytes, DescribeRequest(heard.bytes));
    Respond(heard.bytes, heard.firstByteUs);
}

// True only when the refuse-write fault names one of the addresses this request writes.
bool SimRunner::WriteRefused(const ByteArray& request) const {
    if (!faults_.refuseWrite)
        return false;
    const std::vector<WrittenRegister> written = WrittenRegisters(request);
    return std::any_of(written.begin(), written.end(),
                       [&](const WrittenRegister& r) { return r.address == *faults_.refuseWrite; });
}

void SimRunner::Respond(const ByteArray& request, std::int64_t firstByteUs) {
    // silent and flood suppress every answer; miss-write below suppresses only writes.
    if (faults_.silent || faults_.flood) {
        log_.Note(LogTag::Info, faults_.silent ? QStringLiteral("故障 silent: 不执行, 不应答")
                                               : QStringLiteral("故障 flood: 线路被占, 不应答"));
        return;
    }
    if (faults_.missWrite && IsWrite(request)) {
        log_.Note(LogTag::Info, QStringLiteral("故障 miss-write: 写请求不执行, 不应答"));
        return;
    }
    // The model's clock is set in milliseconds before it answers, so drifting readings reflect the
    // current time.
    model_.SetClock(NowUs() / 1000);
    ModuleAnswer answer;
    // Precedence: echo, then a forced exception code, then refuse-write, then the model's own
    // answer.
    if (faults_.echo)
        answer.reply = request;
    else if (faults_.exceptionCode)
        answer.reply = ExceptionReply(request[0], request[1],
                                      static_cast<std::uint8_t>(*faults_.exceptionCode));
    else if (WriteRefused(request))
        answer.reply = ExceptionReply(request[0], request[1], ModbusException::kDeviceFailure);
    else
        answer = model_.Answer(request);
    // An empty reply means nothing is sent.
    if (answer.reply.empty())
        return;
    ByteArray wire = answer.reply;
    QStringList notes;
    // A confirmation a 06 or 10 write gets: its last data byte carries the
    // value or count; changed, the frame confirms something else.
    const bool confirmation = IsWrite(request) && wire.size() == 8 && wire[1] == request[1];
    if (faults_.wrongConfirm && confirmation) {
        // Flips the low bit of byte 5 and then recomputes the CRC over the first 6 bytes, so the
        // frame stays valid but confirms another value; a value of 0x0003 comes back as 0x0002.
        wire[5] ^= 0x01;
        std::uint8_t low = 0;
        std::uint8_t high = 0;
        GetCRC(wire, 6, low, high);
        wire[6] = low;
        wire[7] = high;
        notes << QStringLiteral("确认值已改");
    }
    if (faults_.badConfirm && confirmation) {
        // The last byte belongs to the CRC, so flipping it leaves the frame with a wrong checksum.
        wire.back() ^= 0xFF;
        notes << QStringLiteral("确认 CRC 已改坏");
    }
    if (faults_.badCrc) {
        wire.back() ^= 0xFF;
        notes << QStringLiteral("CRC 已改坏");
    }
    if (faults_.garbage) {
        // 1 to 4 random bytes are added on each side.
        const ByteArray before = RandomBytes(1 + rng_() % 4);
        const ByteArray after = RandomBytes(1 + rng_() % 4);
        wire.insert(wire.begin(), before.begin(), before.end());
        wire.insert(wire.end(), after.begin(), after.end());
        notes << QStringLiteral("前后加了乱码");
    }
    // The request took its own time on the wire; the pty delivered it at once.
    const std::int64_t heardEndUs =
        firstByteUs + static_cast<std::int64_t>(request.size()) * ByteTimeUs();
    std::int64_t startUs = std::max(NowUs(), heardEndUs) + kTurnaroundUs;
    if (faults_.delayMs) {
        startUs += *faults_.delayMs * 1000LL;
        notes << QStringLiteral("延迟 %1 毫秒").arg(*faults_.delayMs);
    }
    // PauseUntil returns false only when a stop is requested, and the reply is then dropped.
    if (!PauseUntil(startUs))
        return;
    // The split fault sends the first half, waits the gap and sends the rest; a stop during any
    // step drops the log line.
    if (faults_.splitGapMs && wire.size() > 1) {
        const auto half = static_cast<std::ptrdiff_t>(wire.size() / 2);
        if (!Transmit(ByteArray(wire.begin(), wire.begin() + half), ByteTimeUs()) ||
            !PauseUntil(NowUs() + *faults_.splitGapMs * 1000LL) ||
            !Transmit(ByteArray(wire.begin() + half, wire.end()), ByteTimeUs()))
            return;
        notes << QStringLiteral("分两段, 间隔 %1 毫秒").arg(*faults_.splitGapMs);
    } else if (!Transmit(wire, ByteTimeUs())) {
        return;
    }
    QString meaning = faults_.echo ? QStringLiteral("原样发回请求 (故障 echo)")
                                   : DescribeReply(request, answer.reply);
    if (!notes.isEmpty())
        meaning += QStringLiteral(" [故障: %1]").arg(notes.join(QStringLiteral(", ")));
    log_.Frame(LogTag::Answer, wire, meaning);
    // A new baud code takes effect only after the reply has gone out at the old rate. HoldLineRate
    // gets the current rate under keep-rate and 0 otherwise, and the parser is re-timed and
    // cleared for the new rate.
    if (answer.baudCodeAfterReply) {
        model_.HoldLineRate(faults_.keepRate ? model_.LineRate() : 0);
        model_.SetBaudCode(*answer.baudCodeAfterReply);
        parser_.SetLineRate(model_.LineRate());
        parser_.Reset();
        log_.Note(LogTag::Info, QStringLiteral("波特率改为 %1").arg(model_.LineRate()));
    }
}

// Each byte leaves one byte time after the one before, as a UART sends it.
bool SimRunner::Transmit(const ByteArray& bytes, std::int64_t byteUs) {
    // due counts the bytes whose time has fully passed, so each byte is written at the end of its
    // own byte time. At 1041 us per byte, byte 0 goes at about 1041 us and byte 1 at about 2082
    // us. After a late wake-up, several bytes go out in one write.
    const std::int64_t t0 = NowUs();
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const auto due =
            std::min<std::size_t>(bytes.size(), static_cast<std::size_t>((NowUs() - t0) / byteUs));
        if (due > sent) {
            WriteNow(bytes.data() + sent, due - sent);
            sent = due;
        } else if (!PauseUntil(t0 + static_cast<std::int64_t>(sent + 1) * byteUs)) {
            return false;
        }
    }
    return true;
}

void SimRunner::WriteNow(const std::uint8_t* data, std::size_t count) {
    // With nobody on the line, or the far side's buffer full, the bytes
    // are simply lost, as on a wire.
    if (!link_.PeerPresent())
        return;
    while (count > 0) {
        // A write of zero or an error drops the rest, as the comment above describes.
        const ssize_t n = ::write(link_.MasterFd(), data, count);
        if (n <= 0)
            return;
        data += n;
        count -= static_cast<std::size_t>(n);
    }
}

// Writes random noise at the configured bytes per second, or at the line rate if none is set,
// catching up on the time passed since floodDoneUs_.
void SimRunner::Flood() {
    const std::int64_t now = NowUs();
    // Nanoseconds per byte, so that a fast pace keeps its precision.
    const std::int64_t byteNs = faults_.floodBytesPerSecond
                                    ? 1'000'000'000LL / *faults_.floodBytesPerSecond
                                    : ByteTimeUs() * 1000;
    // Example at 1000 bytes/s: byteNs is 1,000,000, and 12 ms since floodDoneUs_ gives 12 bytes;
    // floodDoneUs_ then advances exactly 12 ms, so the remainder carries over. After a long stall
    // only 8192 bytes are written, but the clock still advances by the full count, so the excess
    // is dropped rather than sent later.
    const auto due = static_cast<std::size_t>((now - floodDoneUs_) * 1000 / byteNs);
    if (due == 0)
        return;
    floodDoneUs_ += static_cast<std::int64_t>(due) * byteNs / 1000;
    const ByteArray noise = RandomBytes(std::min(due, kMaxFloodChunk));
    WriteNow(noise.data(), noise.size());
}

void SimRunner::ReadControl(bool force) {
    if (config_.controlPath.isEmpty()) {
        if (force)
            log_.Note(LogTag::Control,
                      QStringLiteral("没有控制文件 (--control), 故障: ") + DescribeFaults(faults_));
        return;
    }
    QFile file(config_.controlPath);
    if (!file.open(QIODevice::ReadOnly)) {
        if (force)
            log_.Note(LogTag::Control,
                      QStringLiteral("控制文件不存在, 故障: ") + DescribeFaults(faults_));
        return;
    }
    const QByteArray content = file.readAll();
    // A routine poll skips a file whose bytes have not changed; the first successful read always
    // applies.
    if (!force && controlRead_ && content == controlContent_)
        return;
    controlRead_ = true;
    controlContent_ = content;
    const FaultParse parsed = ParseFaults(QString::fromUtf8(content));
    for (const QString& word : parsed.errors)
        log_.Note(LogTag::Control, QStringLiteral("不认识的故障词: %1").arg(word));
    // The file's faults replace the current set as a whole, through the same path as the start-up
    // faults.
    ApplyFaults(parsed.faults);
    // The checksum tells a test which version of the file this line answers.
    log_.Note(LogTag::Control, QStringLiteral("故障: %1 (文件校验 %2)")
                                   .arg(DescribeFaults(faults_))
                                   .arg(ControlFileChecksum(content), 4, 16, QLatin1Char('0')));
}

// Updates the model and the link first, and assigns faults_ last because the flood check below
// compares against the previous set. Resetting floodDoneUs_ when flood turns on keeps Flood from
// sending a backlog covering the time before it began.
void SimRunner::ApplyFaults(const FaultSet& next) {
    model_.SetClock(NowUs() / 1000);
    model_.SetSlowDrift(next.drift);
    model_.SetBench(next.bench);
    model_.SetOpenSensor(0, next.openSensor[0]);
    model_.SetOpenSensor(1, next.openSensor[1]);
    if (next.unplug && link_.IsOpen()) {
        link_.Close();
        parser_.Reset();
        log_.Note(LogTag::Info,
                  QStringLiteral("拔出: 伪终端已关闭, 链接 %1 已删除").arg(config_.linkPath));
    } else if (!next.unplug && !link_.IsOpen()) {
        QString error;
        if (link_.Open(&error))
            log_.Note(
                LogTag::Info,
                QStringLiteral("插回: 链接 %1 -> %2").arg(link_.LinkPath(), link_.SlavePath()));
        else
            log_.Note(LogTag::Info, error);
    }
    if (next.flood && !faults_.flood)
        floodDoneUs_ = NowUs();
    faults_ = next;
}

// Loops because nanosleep can return early on a signal. It returns false as soon as a stop is
// requested, so the callers drop their output.
bool SimRunner::PauseUntil(std::int64_t deadlineUs) {
    for (;;) {
        if (g_stop)
            return false;
        const std::int64_t left = deadlineUs - NowUs();
        if (left <= 0)
            return true;
        const timespec pause{static_cast<time_t>(left / 1'000'000),
                             static_cast<long>(left % 1'000'000) * 1000};
        ::nanosleep(&pause, nullptr); // a signal cuts it short; loop re-checks
    }
}

// Each byte is the low 8 bits of one generator draw.
ByteArray SimRunner::RandomBytes(std::size_t count) {
    ByteArray bytes(count);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(rng_() & 0xFF);
    return bytes;
}
