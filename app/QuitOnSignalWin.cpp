#include "QuitOnSignal.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <windows.h>

namespace {

// Hears the end of the session, which Windows tells every top-level window.
class SessionEndFilter : public QObject, public QAbstractNativeEventFilter {
public:
    using QObject::QObject;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override {
        if (eventType != "windows_generic_MSG")
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        // wParam FALSE: the session goes on after all (another program
        // refused to end).
        if (msg->message != WM_ENDSESSION || msg->wParam == FALSE)
            return false;
        // Each top-level window is told; the first one ends it all.
        if (!ending_) {
            ending_ = true;
            QuitOnSignal::Quit();
        }
        if (result)
            *result = 0;
        return true;
    }

private:
    bool ending_ = false;
};

} // namespace

QuitOnSignal::QuitOnSignal(QObject* parent) : QObject(parent) {
    auto* filter = new SessionEndFilter(this);
    QCoreApplication::instance()->installNativeEventFilter(filter);
    watcher_ = filter;
}

QuitOnSignal::~QuitOnSignal() {
    auto* filter = static_cast<SessionEndFilter*>(watcher_);
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(filter);
    delete filter;
}
