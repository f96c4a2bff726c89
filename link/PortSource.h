#pragma once

#include "PortFacts.h"
#include "PortMap.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>

// Where the COM numbers come from. With QX57_PORTS set, the list is fixed
// and an entry's number is its position. Otherwise it is the system's serial
// ports, listed once at the start and followed as adapters come and go.
class PortSource {
public:
    // The system's serial device paths (or, on Windows, COM names), in any
    // order.
    using Lister = std::function<QStringList()>;
    // The same ports with what the system knows of each adapter.
    using FactsLister = std::function<QList<PortFacts>()>;

    // qx57Ports: the value of QX57_PORTS, or nullopt when it is not set.
    // Without either, the map is empty.
    PortSource(const std::optional<QString>& qx57Ports, FactsLister systemPorts);
    PortSource(const std::optional<QString>& qx57Ports, Lister systemPorts);
    // A fixed map, as QX57_PORTS gives one.
    static PortSource Fixed(PortMap map);
    // The system names its ports COMn itself (Windows): COM3 is COM3, now
    // and after every Refresh.
    static PortSource ComNames(FactsLister comNames);
    static PortSource ComNames(Lister comNames);
    // From this process's environment and the system's port list.
    static PortSource FromEnvironment();

    const PortMap& Map() const { return map_; }
    // What is known of COMn's adapter as last listed; the device alone for
    // a fixed list.
    PortFacts Facts(int port) const;
    // Lists the system's ports again (see FollowSystemPorts and
    // MapByComNumber); a fixed list stays as it is.
    void Refresh();

private:
    enum class Numbering { InOrder, ByName };
    PortSource(PortMap map, FactsLister systemPorts, Numbering numbering = Numbering::InOrder);

    PortFacts FactsOf(const QString& device) const;
    // Lists the system's ports into facts_; their devices.
    QStringList ListSystemPorts();
    // Notes the identity of each adapter in the map, for its return.
    void RememberIdentities();

    PortMap map_;
    FactsLister systemPorts_; // empty for a fixed list
    Numbering numbering_;
    QList<PortFacts> facts_;
    std::map<int, QString> known_; // COM number -> the identity that had it
};

// The system's serial ports: device paths on Linux, COM names on Windows.
QStringList SystemSerialPorts();
// The same with what the system knows of each adapter.
QList<PortFacts> SystemPortFacts();
