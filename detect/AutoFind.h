#pragma once

#include "AnswerRule.h"
#include "ByteArray.h"

#include <QObject>
#include <cstdint>
#include <memory>

class AutoFindView;
class cAutoComm;
class cComm;
class UiTimer;

// Auto-find: the click of its button and its handlers of the detection
// engine's events. It lends the engine the port object and reply timer it
// is given and releases the engine when the search ends. What it finds and
// the progress lines it reports as signals; the window binds them to its
// controls (Bind), qx57ctl to its terminal.
class AutoFind : public QObject {
    Q_OBJECT
public:
    AutoFind(cComm& oComm, UiTimer& Timer1, QObject* parent = nullptr);
    ~AutoFind() override;

    // The click of the auto-find button (Command1).
    void Command1_Click();
    // True while an engine is held, i.e. a search runs.
    bool Running() const;

signals:
    // A search begins: the port and reply timer are the engine's now.
    void Began();
    // One progress line for the monitor ("开始检测: COM-1, 波特率 = 300").
    void Progress(const QString& line);
    // A module answered on COMn ("COM2") at this rate.
    void Found(const QString& portName, std::int32_t baudrate);
    // The search is over; the port is left closed.
    void Ended();

private:
    void oAC_StartDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate);
    void oAC_EndDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate, bool isOK);
    void oAC_RecvData(ByteArray& outData, bool& isContinue);
    void oAC_AllOK();
    // A trial's bytes by the one answer rule, for the probe.
    AnswerSearch JudgeTrial(const ByteArray& heard) const;
    // Lets go of the engine; safe inside the engine's own event.
    void ReleaseEngine();

    cComm& oComm_;
    UiTimer& Timer1_;
    std::unique_ptr<cAutoComm> oAC;
    // The current trial heard only noise: not a working line.
    bool heardNoise_ = false;
};

// The window's side of auto-find: its signals to the window's controls.
void Bind(AutoFind& search, AutoFindView& view);
