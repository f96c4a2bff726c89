#include "LineEngine.h"

#include "RegisterMap.h"
#include "cComm.h"

#include <QEventLoop>
#include <QMetaObject>
#include <algorithm>

LineEngine::LineEngine(cComm& port, TickCounter& ticks, UiTimer::Mode timerMode, QObject* parent)
    : QObject(parent), port_(port), ticks_(ticks), hold_(timerMode), window_(timerMode),
      giveUp_(timerMode) {
    // Single shots, each for the request it was armed for: a tick left from
    // an earlier request never ends a later one.
    connect(&hold_, &UiTimer::Tick, this, [this] {
        hold_.SetEnabled(false);
        if (holdFor_ == id_)
            SendNow();
    });
    connect(&window_, &UiTimer::Tick, this, [this] {
        window_.SetEnabled(false);
        if (windowFor_ == id_)
            WindowPassed(false);
    });
    connect(&giveUp_, &UiTimer::Tick, this, [this] {
        giveUp_.SetEnabled(false);
        if (giveUpFor_ == id_)
            WindowPassed(true);
    });
    connect(&port_, &cComm::Received, this, [this] { Arrived(false); });
    connect(&port_, &cComm::OnComm, this, [this] { Arrived(true); });
    connect(&port_, &cComm::OnPortGone, this, [this] {
        if (done_)
            Lost();
    });
}

LineEngine::~LineEngine() = default;

LineEngine::OpenResult LineEngine::Open(int com, int rate) {
    if (port_.PortOpen())
        port_.CloseComm();
    LineOpened();
    if (port_.DevicePath(com).isEmpty() || !port_.DevicePresent(com))
        return OpenResult::Missing;
    switch (port_.OpenComm(com, rate)) {
    case cComm::kOpened:
        return OpenResult::Opened;
    case cComm::kUnknownBaud:
        return OpenResult::UnsupportedRate;
    case cComm::kPortBusy:
        return OpenResult::Busy;
    case cComm::kAccessDenied:
        return OpenResult::Denied;
    case cComm::kRateRefused:
        return OpenResult::RateRefused;
    default:
        return OpenResult::Refused;
    }
}

void LineEngine::Close() {
    port_.CloseComm();
    LineOpened();
}

void LineEngine::LineOpened() {
    owed_.reset();
    trailing_ = false;
    heard_.clear();
}

int LineEngine::HoldMs(const ModbusRequest& request) const {
    int hold = 0;
    if (owed_ && *owed_ != request.Frame()) {
        const auto since = static_cast<int>(ticks_.GetTickCount() - owedTick_);
        hold = std::max(kLateAnswerMs - since, 0);
    }
    // A request sent into bytes still arriving would have them for its answer.
    if (trailing_ && port_.BurstPending())
        hold = std::max(hold, cComm::kGapTimeMs);
    return hold;
}

bool LineEngine::Send(const ModbusRequest& request) {
    // A different request goes once the owed answer was waited out: what
    // comes now is its own.
    if (owed_ && *owed_ != request.Frame())
        owed_.reset();
    trailing_ = false;
    // Whatever came before this request cannot be its answer; left in the
    // buffer it would be glued in front of it.
    port_.DiscardInput();
    heard_.clear();
    inHand_ = request;
    sent_ = request.Frame();
    sentTick_ = ticks_.GetTickCount();
    if (!port_.PortOpen() || !port_.SendData(sent_))
        return false;
    emit FrameSent(sent_);
    return true;
}

int LineEngine::SinceSentMs() const {
    return static_cast<int>(ticks_.GetTickCount() - sentTick_);
}

void LineEngine::Hear(const ByteArray& bytes) {
    heard_.insert(heard_.end(), bytes.begin(), bytes.end());
}

AnswerSearch LineEngine::Timed(AnswerSearch search) const {
    if (search.state == AnswerSearch::State::Found)
        search.outcome.ms = SinceSentMs();
    return search;
}

AnswerSearch LineEngine::Look(bool quiet) {
    return Timed(FindAnswer(inHand_, heard_, port_.Echo().PortEchoes(), quiet));
}

AnswerSearch LineEngine::Conclude() {
    return Look(true);
}

void LineEngine::Ended(const AnswerSearch& search) {
    using Kind = LinkOutcome::Kind;
    if (search.echoSeen)
        port_.Echo().Learn();
    const auto answer =
        std::find_if(search.pieces.begin(), search.pieces.end(),
                     [](const HeardPiece& p) { return p.role == HeardPiece::Role::Answer; });
    trailing_ = answer != search.pieces.end() && answer + 1 != search.pieces.end();
    switch (search.outcome.kind) {
    case Kind::Normal:
    case Kind::SensorBreak:
    case Kind::Refused:
    case Kind::PortLost:
        owed_.reset();
        return;
    case Kind::NoAnswer:
    case Kind::OnlyEcho:
    case Kind::BadAnswer:
    case Kind::Unconfirmed:
        // Its answer may still be on its way.
        owed_ = sent_;
        owedTick_ = sentTick_;
        return;
    }
}

void LineEngine::Start(const ModbusRequest& request, std::function<void(const LineAnswer&)> done) {
    done_ = std::move(done);
    ++id_;
    waiting_ = request;
    windowPassed_ = false;
    heard_.clear();
    if (!port_.PortOpen())
        return Lost();
    const int hold = HoldMs(request);
    if (hold == 0)
        return SendNow();
    // The owed answer, if it comes meanwhile, is dropped by Send().
    holdFor_ = id_;
    Arm(hold_, hold);
}

void LineEngine::Arm(UiTimer& timer, int ms) {
    timer.SetEnabled(false);
    timer.SetInterval(ms);
    timer.SetEnabled(true);
}

void LineEngine::SendNow() {
    if (!done_)
        return;
    if (!Send(waiting_))
        return Lost();
    windowFor_ = giveUpFor_ = id_;
    Arm(window_, kAnswerWindowMs);
    Arm(giveUp_, kGiveUpMs);
}

void LineEngine::Arrived(bool quiet) {
    // While a request waits out an owed answer, what comes is that answer's
    // and is dropped as the request goes out.
    if (!done_ || hold_.Enabled())
        return;
    heard_ = port_.Peek();
    if (port_.DataLen() == 0)
        heard_.clear();
    const AnswerSearch search = Look(quiet);
    if (search.state == AnswerSearch::State::Found)
        return Finish(search);
    // The window passed while bytes were still coming; now they have all come.
    if (quiet && windowPassed_)
        Finish(search);
}

void LineEngine::WindowPassed(bool givingUp) {
    if (!done_)
        return;
    // Bytes still coming may hold the answer: they are waited for until the
    // line falls silent, or up to the give-up time.
    if (!givingUp && port_.BurstPending()) {
        windowPassed_ = true;
        return;
    }
    Finish(Conclude());
}

void LineEngine::Lost() {
    AnswerSearch search = Look(true);
    search.state = AnswerSearch::State::Pending;
    search.answer.clear();
    search.outcome = LinkOutcome(LinkOutcome::Kind::PortLost);
    search.pieces = NoneAnswering(std::move(search.pieces));
    Finish(search);
}

void LineEngine::Finish(const AnswerSearch& search) {
    auto done = std::move(done_);
    done_ = nullptr;
    ++id_; // every timer of this request is stale now
    for (UiTimer* timer : {&hold_, &window_, &giveUp_})
        timer->SetEnabled(false);
    if (port_.DataLen() > 0)
        port_.GetData();
    Ended(search);
    if (!search.pieces.empty())
        emit Heard(search.pieces);
    if (done)
        done({search.outcome, search.answer});
}

LineAnswer LineEngine::Transact(const ModbusRequest& request) {
    LineAnswer result;
    bool finished = false;
    QEventLoop loop;
    Start(request, [&](const LineAnswer& answer) {
        result = answer;
        finished = true;
        loop.quit();
    });
    if (!finished)
        loop.exec();
    return result;
}

void LineEngine::FollowRate(int com, int newRate, int oldRate,
                            std::function<void(RateFollow)> done) {
    const ModbusRequest probe = FindReadRequest(RequestCode::ReadBaud)->request;
    if (Open(com, newRate) != OpenResult::Opened) {
        QMetaObject::invokeMethod(
            this, [done] { done(RateFollow::PortFailed); }, Qt::QueuedConnection);
        return;
    }
    Start(probe, [this, com, newRate, oldRate, probe, done](const LineAnswer& atNew) {
        if (atNew.outcome.kind == LinkOutcome::Kind::Normal)
            return done(RateFollow::AtNewRate);
        if (Open(com, oldRate) != OpenResult::Opened)
            return done(RateFollow::PortFailed);
        Start(probe, [this, com, newRate, done](const LineAnswer& atOld) {
            if (atOld.outcome.kind == LinkOutcome::Kind::Normal)
                return done(RateFollow::StillAtOldRate);
            Open(com, newRate);
            done(RateFollow::Silent);
        });
    });
}
