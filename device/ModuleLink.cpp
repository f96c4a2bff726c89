#include "ModuleLink.h"

#include "AutoFind.h"
#include "BaudRates.h"
#include "LineEngine.h"
#include "Poller.h"
#include "PortMessages.h"
#include "RequestCycle.h"
#include "RequestQueue.h"
#include "UiTimer.h"
#include "WrittenValues.h"
#include "cComm.h"

namespace {

constexpr int kReplyTimerMs = 300;

} // namespace

ModuleLink::ModuleLink(SerialLibrary& library, TickCounter& ticks, LinkTimers timers,
                       RequestCycleView& view, AutoFindView& search, QObject* parent)
    : QObject(parent), view_(view) {
    timers.reply.SetEnabled(false);
    timers.reply.SetInterval(kReplyTimerMs);
    port_ = std::make_unique<cComm>(library);
    // The engine's own timers run as the lent ones do: a test plays them all.
    engine_ = std::make_unique<LineEngine>(*port_, ticks, timers.reply.TimerMode());
    // The cycle subscribes to Timer1 here, before auto-find's engine ever
    // can: on a shared tick the window's handler must run first.
    cycle_ = std::make_unique<RequestCycle>(*engine_, timers.reply, view);
    cycle_->AllowMonitor = true;
    port_->InitObject(&timers.silence);
    status_ = std::make_unique<LinkStatus>();
    queue_ = std::make_unique<RequestQueue>(*cycle_, timers.window);
    poller_ = std::make_unique<Poller>(*queue_, timers.poll, ticks);
    search_ = std::make_unique<AutoFind>(*port_, timers.reply);
    Bind(*search_, search);

    connect(port_.get(), &cComm::OnPortGone, this, &ModuleLink::PortWentAway);
    connect(cycle_.get(), &RequestCycle::WriteConfirmed, this, &ModuleLink::WriteConfirmed);
    connect(queue_.get(), &RequestQueue::Sent, status_.get(), &LinkStatus::Sent);
    connect(queue_.get(), &RequestQueue::Finished, status_.get(),
            [this](const QueuedRequest&, const LinkOutcome& outcome) { status_->Record(outcome); });
    connect(queue_.get(), &RequestQueue::Finished, this, &ModuleLink::ReadBackUnconfirmed);
}

ModuleLink::~ModuleLink() {
    port_->CloseComm();
    search_.reset();
    poller_.reset();
    queue_.reset();
    cycle_.reset();
    engine_.reset();
    port_.reset();
}

bool ModuleLink::Open(int com, int rate, bool fresh) {
    if (fresh) {
        LineClosed();
        status_->Opened();
    }
    // 43000 has no line setting: the port stays closed, silently.
    port_->OpenComm(com, rate);
    if (const QString why = port_->OpenFailureNotice(); !why.isEmpty())
        view_.AppendMonitor(why);
    engine_->LineOpened();
    return port_->PortOpen();
}

void ModuleLink::Close() {
    port_->CloseComm();
    LineClosed();
}

void ModuleLink::LineClosed() {
    poller_->Stop();
    queue_->Clear();
}

void ModuleLink::Submit(RequestCode code, const ModbusRequest& request) {
    queue_->Submit({code, request, false});
}

void ModuleLink::WriteConfirmed(const ModbusRequest& request) {
    const std::optional<int> code = WrittenBaudCode(request.Frame());
    const std::optional<int> rate = code ? ModuleBaud::RateOfCode(*code) : std::nullopt;
    if (rate)
        FollowRate(*rate);
}

void ModuleLink::FollowRate(int newRate) {
    if (!port_->PortOpen() || following_)
        return;
    // The module now listens at the new rate only: follow it, or it is cut
    // off. Continuous reading and the requests waiting go on at the rate it
    // answers at; meanwhile nothing else goes out.
    const int oldRate = port_->LineRate();
    following_ = true;
    queue_->Pause();
    engine_->FollowRate(port_->Port(), newRate, oldRate, [this, newRate, oldRate](auto how) {
        following_ = false;
        const QString reason = how == RateFollow::PortFailed ? port_->LastError() : QString();
        if (how == RateFollow::PortFailed)
            LineClosed();
        queue_->Resume();
        emit RateFollowed(static_cast<int>(how), newRate, oldRate, reason);
    });
}

void ModuleLink::ReadBackUnconfirmed(const QueuedRequest& request, const LinkOutcome& outcome) {
    if (outcome.kind != LinkOutcome::Kind::Unconfirmed)
        return;
    // The module heard something back that was not the confirmation: what it
    // holds now is only known by reading it.
    if (const ReadRequest* read = ReadBackOf(request.request))
        Submit(read->code, read->request);
}

void ModuleLink::PortWentAway() {
    // A search meets this as a trial that failed, and goes on.
    if (search_->Running())
        return;
    poller_->Stop();
    // The request on the line, if any, ends as lost and is counted; the
    // counters always add up to the requests sent.
    cycle_->LineLost();
    if (!queue_->LineLost())
        status_->LineLost();
    emit PortGone();
}
