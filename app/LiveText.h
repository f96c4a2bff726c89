#pragma once

#include <QString>

class QLabel;
class QWidget;

// Text the tool changes while it runs, told to assistive technology as it
// changes: a screen reader hears the outcome of a request, not only what
// the control is called.

// The label's accessible name stays what the label is ("通讯状态"); its
// text, which changes, goes out as the label's description, announced.
void ShowLiveText(QLabel& label, const QString& text);

// A tooltip is a control's description: set it and announce the change.
void SetLiveToolTip(QWidget& widget, const QString& tip);
