#include "WindowTrace.h"

#include <QApplication>
#include <QEvent>
#include <QLoggingCategory>
#include <QWidget>

namespace {

Q_LOGGING_CATEGORY(lcWindows, "qx57.windows", QtInfoMsg)

class WindowTrace : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::Show && e->type() != QEvent::Hide)
            return false;
        const auto* widget = qobject_cast<QWidget*>(watched);
        // Pop-up lists and tooltips are windows too, but not the tool's own.
        if (!widget || !widget->isWindow() || widget->windowType() == Qt::Popup ||
            widget->windowType() == Qt::ToolTip)
            return false;
        qCDebug(lcWindows, "%s %s", e->type() == QEvent::Show ? "shown" : "hidden",
                widget->metaObject()->className());
        return false;
    }
};

} // namespace

void InstallWindowTrace() {
    // Decided at start-up: a filter that sees every event of the application
    // is not worth its cost while the category is off.
    if (!lcWindows().isDebugEnabled())
        return;
    qApp->installEventFilter(new WindowTrace(qApp));
}
