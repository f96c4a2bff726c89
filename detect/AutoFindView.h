#pragma once

#include "RegisterMap.h"

#include <QString>
#include <cstdint>

// What auto-find needs of the main window. The window implements it; tests
// use a recording fake.
class AutoFindView {
public:
    virtual ~AutoFindView() = default;

    // One monitor entry; CR LF follows it.
    virtual void AppendMonitor(const QString& text) = 0;
    // The click's first steps: CH1 " ", bt at "300", just1 " ", fhGPRSaddr " ".
    virtual void BlankFieldsForSearch() = 0;
    // The auto-find button (Command1).
    virtual void SetAutoFindEnabled(bool enabled) = 0;
    // The window's PendingCmd; AutoDetect while the search owns port and reply timer.
    virtual void SetPendingCmd(RequestCode code) = 0;
    // Selects the ComboPort entry with this text; leaves the list alone when none has it.
    virtual void SelectPortByName(const QString& name) = 0;
    // Selects the first Combt entry whose number equals baudrate.
    virtual void SelectBaudrate(std::int32_t baudrate) = 0;
};
