#include "LiveText.h"

#include <QAccessible>
#include <QLabel>

namespace {

void AnnounceDescription(QWidget& widget) {
    QAccessibleEvent changed(&widget, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
}

} // namespace

void ShowLiveText(QLabel& label, const QString& text) {
    if (label.text() == text && label.accessibleDescription() == text)
        return;
    label.setText(text);
    label.setAccessibleDescription(text);
    AnnounceDescription(label);
}

void SetLiveToolTip(QWidget& widget, const QString& tip) {
    if (widget.toolTip() == tip)
        return;
    widget.setToolTip(tip);
    // Qt takes an explicit description first; none is set where this is used.
    AnnounceDescription(widget);
}
