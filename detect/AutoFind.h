#pragma once

#include "ByteArray.h"

#include <QObject>
#include <cstdint>
#include <memory>

class AutoFindView;
class cAutoComm;
class cComm;
class UiTimer;

// The main window's auto-find: the click of its button and its handlers of
// the detection engine's events. It lends the engine the window's port
// object and reply timer and releases the engine when the search ends.
class AutoFind : public QObject {
    Q_OBJECT
public:
    AutoFind(AutoFindView& view, cComm& oComm, UiTimer& Timer1, QObject* parent = nullptr);
    ~AutoFind() override;

    // The click of the auto-find button (Command1).
    void Command1_Click();
    // True while an engine is held, i.e. a search runs.
    bool Running() const;

private:
    void oAC_StartDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate);
    void oAC_EndDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate, bool isOK);
    void oAC_RecvData(ByteArray& outData, bool& isContinue);
    void oAC_AllOK();
    // Lets go of the engine; safe inside the engine's own event.
    void ReleaseEngine();

    AutoFindView& view_;
    cComm& oComm_;
    UiTimer& Timer1_;
    std::unique_ptr<cAutoComm> oAC;
    // The current trial heard only noise: not a working line.
    bool heardNoise_ = false;
};
