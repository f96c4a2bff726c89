/*
 * Serves device paths and facts from the PortSource and error texts from lastError_, and posts
 * ReadyRead through the event loop.
 */
#include "PortSourceLibrary.h"

QString PortSourceLibrary::DevicePath(int port) const {
    return ports_.Map().Path(port);
}

PortFacts PortSourceLibrary::Facts(int port) const {
    return ports_.Facts(port);
}

QString PortSourceLibrary::LastErrorText(int port) const {
    const auto it = lastError_.find(port);
    return it == lastError_.end() ? QString() : it->second;
}

void PortSourceLibrary::RefreshPorts() {
    // Numbers of open ports must keep meaning the same device.
    if (!AnyOpen())
        ports_.Refresh();
}

void PortSourceLibrary::NotifyLater(int port) {
    // A port already waiting gets no second post; its entry is erased before the emit, so news
    // during the handler posts again.
    if (!waitingNews_.insert(port).second)
        return;
    QMetaObject::invokeMethod(
        this,
        [this, port] {
            waitingNews_.erase(port);
            emit ReadyRead(port);
        },
        Qt::QueuedConnection);
}
