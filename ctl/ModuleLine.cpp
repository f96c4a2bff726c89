#include "ModuleLine.h"

#include "EchoMemory.h"
#include "FrameCodec.h"
#include "LineSettings.h"
#include "ReplyLength.h"
#include "SerialLibrary.h"
#include "WrittenValues.h"

#include <QThread>
#include <algorithm>
#include <optional>

namespace {

// 8 data bits, no parity, one stop bit; no flow control, DTR and RTS on:
// the port object's settings.
constexpr int kEightNoneOne = 3;
constexpr int kNoFlow = 0;
// A module that has not begun to answer within this long is taken as
// silent; its late answer may still come within the same time again.
constexpr int kAnswerWindowMs = 1000;
constexpr int kLateAnswerMs = 2 * kAnswerWindowMs;
// The silence that ends a burst whose length the rule cannot tell.
constexpr int kSilenceMs = 100;
// A line that never falls silent (a flood), or an answer that never ends.
constexpr int kGiveUpMs = 3 * kAnswerWindowMs;
// How often the port is looked at while an answer is awaited.
constexpr int kPollUs = 500;
// A flood is not kept: the buffer keeps this many of its last bytes.
constexpr std::size_t kMaxBurst = 4096;

// Whether a frame whose CRC checks answers `request`: its exception reply;
// for a read, the registers asked for; for a write, the module's
// confirmation of that very write.
bool Answers(const ByteArray& reply, const ByteArray& request) {
    const std::uint8_t function = request[1];
    if (reply.size() == static_cast<std::size_t>(kMinFrameBytes) &&
        reply[1] == (function | ModbusFunction::kExceptionBit))
        return true;
    if (function == ModbusFunction::kReadRegisters)
        return reply[1] == function && reply[2] == 2 * (request[4] << 8 | request[5]);
    return ConfirmsWrite(request, reply);
}

// The start of an answer whose length is known and which has not all come:
// a reply split by a pause longer than the silence rule waits for the rest.
bool Unfinished(const ByteArray& rest, std::uint8_t function) {
    const ReplyLength length = AnswerLength(rest, function);
    return (length.state == ReplyLength::State::NeedMore && !rest.empty()) ||
           (length.state == ReplyLength::State::Known &&
            rest.size() < static_cast<std::size_t>(length.bytes));
}

bool StartsWith(const ByteArray& bytes, const ByteArray& prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

} // namespace

ModuleLine::ModuleLine(SerialLibrary& library, int port) : library_(library), port_(port) {}

ModuleLine::~ModuleLine() {
    Close();
}

ModuleLine::OpenResult ModuleLine::Open(int rate) {
    Close();
    if (!library_.DevicePresent(port_))
        return OpenResult::Missing;
    const int code = LineSettings::GetBaudCode(rate);
    if (code < 0)
        return OpenResult::UnsupportedRate;
    const int result = library_.sio_open(port_);
    if (result == SerialLibrary::kAccessDenied)
        return OpenResult::Denied;
    if (result == SerialLibrary::kPortBusy)
        return OpenResult::Busy;
    if (result != 0)
        return OpenResult::Refused;
    const int rateSet = library_.sio_ioctl(port_, code, kEightNoneOne);
    const bool ready = rateSet == 0 && library_.sio_flowctrl(port_, kNoFlow) == 0 &&
                       library_.sio_DTR(port_, 1) == 0 && library_.sio_RTS(port_, 1) == 0;
    if (!ready) {
        library_.sio_close(port_);
        return rateSet == SerialLibrary::kRateRefused ? OpenResult::RateRefused
                                                      : OpenResult::Refused;
    }
    // A frame of up to 256 bytes at this rate, with room to spare.
    library_.sio_SetWriteTimeouts(port_, std::max(100, 256 * 10 * 1000 * 2 / rate));
    open_ = true;
    echo_.Forget(); // another adapter may be on the port now
    rate_ = rate;
    owed_.clear();
    return OpenResult::Opened;
}

void ModuleLine::Close() {
    if (open_)
        library_.sio_close(port_);
    open_ = false;
}

QString ModuleLine::DevicePath() const {
    return library_.DevicePath(port_);
}

QString ModuleLine::LastError() const {
    return library_.LastErrorText(port_);
}

ModuleLine::Read ModuleLine::ReadMore(ByteArray& into) {
    char buffer[1024];
    const int n = library_.sio_read(port_, buffer, sizeof buffer);
    if (n == SerialLibrary::kPortGone) {
        Close();
        return Read::Lost;
    }
    if (n <= 0)
        return Read::Nothing;
    into.insert(into.end(), buffer, buffer + n);
    if (into.size() > kMaxBurst)
        into.erase(into.begin(), into.end() - static_cast<std::ptrdiff_t>(kMaxBurst));
    return Read::Bytes;
}

bool ModuleLine::WaitOutOwedAnswer(const ByteArray& next) {
    // The same request asked again may take the earlier one's answer: it
    // says the same. A different one must not.
    if (owed_.empty() || owed_ == next)
        return true;
    ByteArray dropped;
    while (owedSince_.isValid() && owedSince_.elapsed() < kLateAnswerMs) {
        if (ReadMore(dropped) == Read::Lost)
            return false;
        QThread::usleep(kPollUs);
    }
    owed_.clear();
    return true;
}

ModuleLine::Exchange ModuleLine::Lost() {
    if (open_)
        Close();
    return {Exchange::Outcome::PortLost, {}, 0};
}

ModuleLine::Exchange ModuleLine::Transact(const ByteArray& request) {
    if (!open_ || request.size() < 4)
        return Lost();
    if (!WaitOutOwedAnswer(request))
        return Lost();
    // Whatever came before this request cannot be its answer.
    if (library_.ClearInput(port_) == SerialLibrary::kPortGone)
        return Lost();
    const int written = library_.sio_write(port_, reinterpret_cast<const char*>(request.data()),
                                           static_cast<int>(request.size()));
    if (written != static_cast<int>(request.size()))
        return Lost();
    if (trace)
        trace(QStringLiteral("发送: ") + GetHEXString(request));

    const std::uint8_t function = request[1];
    QElapsedTimer sent;
    sent.start();
    QElapsedTimer quiet;
    ByteArray burst;
    std::optional<ByteArray> answer;
    while (!answer && sent.elapsed() <= kGiveUpMs) {
        const Read read = ReadMore(burst);
        if (read == Read::Lost)
            return Lost();
        // An echoing adapter's copy of the request comes first.
        const bool echoed = StartsWith(burst, request) && burst.size() > request.size();
        const ByteArray rest =
            echoed ? ByteArray(burst.begin() + static_cast<std::ptrdiff_t>(request.size()),
                               burst.end())
                   : burst;
        if (read == Read::Bytes) {
            quiet.start();
            const auto whole = WholeAnswer(rest, function);
            // A lone copy of the request may be the answer to a write of one
            // register, or an echo with the answer still to come: only the
            // silence after it tells.
            if (whole && !(*whole == request && !echoed) && Answers(*whole, request)) {
                echo_.Read(burst, request); // learns whether the port echoes
                answer = whole;
            }
        } else if (quiet.isValid() && quiet.elapsed() > kSilenceMs && !Unfinished(rest, function)) {
            // The silence rule, with the window's echo rule and memory: a
            // lone copy of anything but a write of one register (or of any
            // request on a port known to echo) is no answer.
            const BurstReading heard = echo_.Read(burst, request);
            if (!heard.onlyCopy && CheckCRC(heard.answer, static_cast<int>(heard.answer.size())) &&
                Answers(heard.answer, request))
                answer = heard.answer;
            else if (!heard.onlyCopy && trace)
                trace(QStringLiteral("接收: ") + GetHEXString(heard.answer) +
                      QStringLiteral(" (不是应答, 丢弃)"));
            burst.clear();
            quiet.invalidate();
        } else if (!quiet.isValid() && sent.elapsed() > kAnswerWindowMs) {
            break;
        }
        if (!answer)
            QThread::usleep(kPollUs);
    }
    if (!answer) {
        owed_ = request;
        owedSince_ = sent;
        return {Exchange::Outcome::NoAnswer, {}, 0};
    }
    owed_.clear();
    if (trace)
        trace(QStringLiteral("接收: ") + GetHEXString(*answer));
    if ((*answer)[1] & ModbusFunction::kExceptionBit)
        return {Exchange::Outcome::Exception, *answer, (*answer)[2]};
    return {Exchange::Outcome::Answer, *answer, 0};
}
