#pragma once

#include "AnswerRule.h"
#include "ByteArray.h"
#include "LinkStatus.h"
#include "ModbusRequest.h"
#include "ModuleFields.h"
#include "RegisterMap.h"

#include <QObject>
#include <QString>
#include <vector>

class LineEngine;
class UiTimer;

// What the request cycle needs of its window.
class RequestCycleView {
public:
    virtual ~RequestCycleView() = default;
    // One traffic-monitor entry; CR LF follows it.
    virtual void AppendMonitor(const QString& text) = 0;
    // A read empties the fields its answer fills (" ", "" for the module temperature).
    virtual void BlankFields(const std::vector<Field>& fields) = 0;
    // The values a reply answered with.
    virtual void ApplyFieldUpdates(const std::vector<FieldUpdate>& updates) = 0;
    // Tells the technician something, in a modal box with an OK button.
    virtual void ShowMessage(const QString& text) = 0;
};

// The window's way of finishing a request on the line engine: a button
// records what it asks in PendingCmd and sends its request; when the port
// object reports the end of a burst the reply timer is (re)armed, and its
// tick fetches the burst and has the engine look for the answer, by the one
// answer rule, in every byte heard since the request went out. Only the
// answer to the request in hand is decoded; the fields show it, and the
// monitor shows it together with every byte skipped. Without an answer the
// request goes on until its reply window has passed (Conclude).
class RequestCycle : public QObject {
    Q_OBJECT
public:
    // Subscribes to Timer1's tick and oComm's OnComm. The window creates the
    // cycle before anything else can subscribe to Timer1: on a shared tick
    // its handler must run first.
    RequestCycle(LineEngine& engine, UiTimer& Timer1, RequestCycleView& view,
                 QObject* parent = nullptr);

    LineEngine& Engine() const { return engine_; }

    // A read: PendingCmd, blanks, then the request. A quiet request's frames
    // stay out of the monitor. True when the frame went out.
    bool Read(const ReadRequest& request, bool quiet = false);
    // A read of continuous reading: its fields keep their values until the
    // answer replaces them, so that they do not blink at every interval.
    bool ReadKeepingFields(const ReadRequest& request, bool quiet);
    // The text fields a read fills, blank: it got no usable answer.
    void BlankFields(const ReadRequest& request);
    // A write: PendingCmd 0, then the request.
    bool Write(const ModbusRequest& request, bool quiet = false);

    // Writes the request's frame to the open port and shows it with its
    // command text, or tells the technician that the port is closed.
    bool SendCommand(const ModbusRequest& request, bool quiet = false);
    // "串口未打开!": the answer to a request while the technician has no port open.
    void TellPortClosed();
    void ProcessReply();
    // The reply window has passed: the request ends with what was heard.
    void Conclude();
    // The port went away with the request on the line: what was heard of
    // it is shown, none of it as the answer.
    void LineLost();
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
    // The reply to the latest request was fetched, and this is how it ended it.
    void AnswerTaken(const LinkOutcome& outcome);
    // The module answered the write `request` as done.
    void WriteConfirmed(const ModbusRequest& request);

private:
    void Finish(const AnswerSearch& search);
    // The bytes heard, in the monitor as "接收" entries (unless quiet).
    void ShowHeard(const std::vector<HeardPiece>& pieces);

    LineEngine& engine_;
    UiTimer& Timer1_;
    RequestCycleView& view_;
    // Timer1 was armed by this cycle's own end-of-burst handling.
    bool armed_ = false;
    // The last frame's request keeps its frames out of the monitor.
    bool quiet_ = false;
    // The request sent last has not ended yet.
    bool awaiting_ = false;
};
