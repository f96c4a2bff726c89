#pragma once

#include "ByteArray.h"
#include "LinkStatus.h"
#include "RegisterMap.h"
#include "ReplyDecoder.h"
#include "TickCounter.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <vector>

class cComm;
class UiTimer;

// What the request cycle needs of its window.
class RequestCycleView {
public:
    virtual ~RequestCycleView() = default;
    // One traffic-monitor entry; CR LF follows it.
    virtual void AppendMonitor(const QString& text) = 0;
    // Blanks before a read and values decoded from a reply.
    virtual void ApplyFieldUpdates(const std::vector<FieldUpdate>& updates) = 0;
    // Tells the technician something, in a modal box with an OK button.
    virtual void ShowMessage(const QString& text) = 0;
};

// One request in flight at a time: a button records what it asks in
// PendingCmd and sends a frame; when the port object reports the end of a
// burst the reply timer is (re)armed, and its tick fetches, checks, decodes
// and logs the reply. Newer requests simply overwrite PendingCmd; a reply
// that may be the late answer to an older, different request is logged but
// not decoded.
class RequestCycle : public QObject {
    Q_OBJECT
public:
    // Subscribes to Timer1's tick and oComm's OnComm. The window creates the
    // cycle before anything else can subscribe to Timer1: on a shared tick
    // its handler must run first.
    RequestCycle(cComm& oComm, UiTimer& Timer1, RequestCycleView& view,
                 TickCounter& ticks = DefaultTickCounter(), QObject* parent = nullptr);

    // A module that has not begun to answer within this long after a
    // request is taken as silent, so that request no longer competes with a
    // newer one for the reply.
    static constexpr std::uint32_t kAnswerWindowMs = 1000;

    // A read: PendingCmd, blanks, then the request. A quiet request's frames
    // stay out of the monitor. True when the frame went out.
    bool Read(const ReadRequest& request, bool quiet = false);
    // A read of continuous reading: its fields keep their values until the
    // answer replaces them, so that they do not blink at every interval.
    bool ReadKeepingFields(const ReadRequest& request, bool quiet);
    // The text fields a read fills, blank: it got no usable answer.
    void BlankFields(const ReadRequest& request);
    // A write: PendingCmd 0, then the command.
    bool Write(const QString& commandText, bool quiet = false);

    // Completes the command text with its CRC and writes it to the open port,
    // or tells the technician that the port is closed.
    bool SendCommand(const QString& text, bool quiet = false);
    // "串口未打开!": the answer to a request while the technician has no port open.
    void TellPortClosed();
    void ProcessReply();
    // The port has been (re)opened: answers the old line owed will not come.
    void LineOpened() { unanswered_ = 0; }
    void oComm_OnComm();
    void Timer1_Tick();

    // The open port's rate in bits per second; 0 with no port open.
    int LineRate() const;
    // Bytes received since the request that no fetch has taken yet.
    int BytesAwaitingFetch() const;

    // Request code whose reply is awaited; -1 while auto-find owns the port.
    RequestCode PendingCmd = RequestCode::Write;
    // Gates the "发送"/"接收" entries (not auto-find's lines).
    bool AllowMonitor = false;
    // The last burst fetched, CRC included.
    ByteArray arrRecv;

signals:
    // The reply to the latest request was fetched, and this is how it ended
    // it. A burst taken as an older request's late answer raises nothing.
    void AnswerTaken(const LinkOutcome& outcome);
    // Only the adapter's copy of the latest request came back; its answer
    // may still come.
    void CopyHeard();
    // The module answered the write `request` (CRC included) as done.
    void WriteConfirmed(const ByteArray& request);

private:
    // Writes the frame; false when it did not all go out.
    bool SendFrame(const ByteArray& frame);
    // Counts one more answer owed for `frame`, the one just sent.
    void NoteOwed(const ByteArray& frame);

    cComm& oComm_;
    UiTimer& Timer1_;
    RequestCycleView& view_;
    TickCounter& ticks_;
    // Timer1 was armed by this cycle's own end-of-burst handling.
    bool armed_ = false;
    // Answers the line still owes, and when the last request went out.
    int unanswered_ = 0;
    std::uint32_t lastSentTick_ = 0;
    // Every answer owed is to the same frame as the last one sent.
    bool sameFrameOwed_ = false;
    // The last frame written, whose copy an echoing adapter hands back.
    ByteArray lastSent_;
    // The last frame's request keeps its frames out of the monitor.
    bool quiet_ = false;
};
