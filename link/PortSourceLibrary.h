#pragma once

#include "PortSource.h"
#include "SerialLibrary.h"

#include <map>
#include <set>

// What every system serial layer shares: its COM numbers from a PortSource,
// the last failure's reason per port, and the news of a port posted to the
// event loop.
class PortSourceLibrary : public SerialLibrary {
    Q_OBJECT
public:
    QString DevicePath(int port) const override;
    QString LastErrorText(int port) const override;
    PortFacts Facts(int port) const override;
    void RefreshPorts() override;

protected:
    explicit PortSourceLibrary(PortSource ports) : ports_(std::move(ports)) {}

    // Whether any port is open here; the map then stays as it is.
    virtual bool AnyOpen() const = 0;

    // Raises ReadyRead(port) once the current event has been handled: the
    // handler may close the port, which must not happen inside the system
    // layer's own callback. One report waiting per port is enough: its
    // handler reads all there is, and a user that reads on its own and never
    // runs the event loop (qx57ctl's line) so gathers no backlog of them.
    void NotifyLater(int port);

    PortSource ports_;
    // Kept past the close, so the reason a port was lost can still be shown.
    std::map<int, QString> lastError_;

private:
    // Ports whose ReadyRead is posted and not yet raised.
    std::set<int> waitingNews_;
};
