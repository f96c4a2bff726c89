#include "WindowTrace.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <cstdio>

namespace {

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
        std::fprintf(stderr, "qx57: %s %s\n", e->type() == QEvent::Show ? "shown" : "hidden",
                     widget->metaObject()->className());
        std::fflush(stderr);
        return false;
    }
};

} // namespace

void InstallWindowTraceFromEnvironment() {
    if (qEnvironmentVariableIsEmpty("QX57_TRACE_WINDOWS"))
        return;
    qApp->installEventFilter(new WindowTrace(qApp));
}
