#pragma once

#include "AutoFindView.h"
#include "RequestCycle.h"

// A window that shows nothing: the module link's views for a test that
// looks at the link's outcomes and signals alone.
struct NoSearchView : RequestCycleView, AutoFindView {
    void AppendMonitor(const QString& text) override { monitor << text; }
    void BlankFields(const std::vector<Field>&) override {}
    void ApplyFieldUpdates(const std::vector<FieldUpdate>&) override {}
    void ShowMessage(const QString&) override {}
    void BlankFieldsForSearch() override {}
    void SetAutoFindEnabled(bool) override {}
    void SetPendingCmd(RequestCode) override {}
    void SelectPortByName(const QString&) override {}
    void SelectBaudrate(std::int32_t) override {}

    QStringList monitor;
};
