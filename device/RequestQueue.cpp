#include "RequestQueue.h"

#include "LineEngine.h"
#include "LineSettings.h"
#include "RequestCycle.h"
#include "UiTimer.h"

#include <algorithm>

namespace {

// The longest frames either way: a write of both types or offsets (13
// bytes) and a read of two registers' answer (9 bytes).
constexpr int kLongestExchangeBytes = 13 + 9;
// A reply still arriving when the window passes is waited for this many
// windows more; a line that never falls silent gives up then.
constexpr int kMaxStretches = 3;

} // namespace

RequestQueue::RequestQueue(RequestCycle& cycle, UiTimer& windowTimer, QObject* parent)
    : QObject(parent), cycle_(cycle), window_(windowTimer) {
    window_.SetEnabled(false);
    connect(&window_, &UiTimer::Tick, this, &RequestQueue::WindowPassed);
    connect(&cycle_, &RequestCycle::AnswerTaken, this, &RequestQueue::Finish);
}

int RequestQueue::ReplyWindowMs(int lineRate) {
    return LineEngine::kAnswerWindowMs + LineSettings::WireTimeMs(kLongestExchangeBytes, lineRate);
}

bool RequestQueue::Waits(const QueuedRequest& request) const {
    return std::find(waiting_.begin(), waiting_.end(), request) != waiting_.end();
}

void RequestQueue::Submit(const QueuedRequest& request) {
    if (Waits(request))
        return;
    if (!onLine_ && !paused_) {
        SendNow(request);
        return;
    }
    if (request.poll) {
        waiting_.push_back(request);
        return;
    }
    // A button goes before continuous reading, and takes the place of the
    // same read waiting for it.
    QueuedRequest asPoll = request;
    asPoll.poll = true;
    waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), asPoll), waiting_.end());
    const auto firstPoll = std::find_if(waiting_.begin(), waiting_.end(),
                                        [](const QueuedRequest& r) { return r.poll; });
    waiting_.insert(firstPoll, request);
}

void RequestQueue::Clear() {
    waiting_.clear();
    onLine_.reset();
    held_ = false;
    window_.SetEnabled(false);
    emit Cleared();
}

bool RequestQueue::LineLost() {
    // A request held back has not gone out: it ends with nothing on the line.
    const bool onLine = onLine_.has_value() && !held_;
    waiting_.clear();
    if (onLine)
        Finish({LinkOutcome::Kind::PortLost});
    Clear();
    return onLine;
}

bool RequestQueue::SendNow(const QueuedRequest& request, bool heldAlready) {
    if (const int hold = cycle_.Engine().HoldMs(request.request); hold > 0 && !heldAlready) {
        onLine_ = request;
        held_ = true;
        window_.SetEnabled(false);
        window_.SetInterval(hold);
        window_.SetEnabled(true);
        return true;
    }
    const bool quiet = request.poll && !ShowPollFrames;
    const ReadRequest* read = FindReadRequest(request.code);
    bool sent = false;
    if (!read)
        sent = cycle_.Write(request.request, quiet);
    else if (request.poll)
        sent = cycle_.ReadKeepingFields(*read, quiet);
    else
        sent = cycle_.Read(*read, quiet);
    if (!sent)
        return false;
    onLine_ = request;
    stretched_ = 0;
    window_.SetEnabled(false);
    window_.SetInterval(ReplyWindowMs(cycle_.LineRate()));
    window_.SetEnabled(true);
    emit Sent(request);
    return true;
}

void RequestQueue::Pause() {
    paused_ = true;
    window_.SetEnabled(false);
}

void RequestQueue::Resume() {
    paused_ = false;
    if (onLine_)
        window_.SetEnabled(true);
    SendNext();
}

void RequestQueue::SendNext() {
    while (!paused_ && !onLine_ && !waiting_.empty()) {
        const QueuedRequest next = waiting_.front();
        waiting_.pop_front();
        SendNow(next);
    }
}

void RequestQueue::Finish(const LinkOutcome& outcome) {
    if (!onLine_ || held_)
        return; // an answer no queued request waits for
    window_.SetEnabled(false);
    const QueuedRequest done = *onLine_;
    onLine_.reset();
    // A poll kept the fields' values; none may stay that the line no longer backs.
    const ReadRequest* read = FindReadRequest(done.code);
    if (done.poll && read && !outcome.Answered())
        cycle_.BlankFields(*read);
    emit Finished(done, outcome);
    SendNext();
}

void RequestQueue::WindowPassed() {
    window_.SetEnabled(false);
    if (!onLine_)
        return;
    if (held_) {
        held_ = false;
        const QueuedRequest next = *onLine_;
        onLine_.reset();
        if (!SendNow(next, true))
            SendNext();
        return;
    }
    const int heard = cycle_.BytesAwaitingFetch();
    if (heard > 0 && stretched_ < kMaxStretches) {
        ++stretched_;
        window_.SetEnabled(true);
        return;
    }
    // The request ends with what was heard, by the one answer rule.
    cycle_.Conclude();
}
