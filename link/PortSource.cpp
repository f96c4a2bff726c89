/*
 * Keeps the COM-number map and where it came from: a parsed QX57_PORTS list, the system's ports in
 * COM order, or Windows COM names mapped by number. Each system listing is cached in facts_, so
 * Facts and identity lookups answer from the last listing without asking the system again. Refresh
 * lists again and either remaps by name or lets FollowSystemPorts keep numbers, reading and
 * updating known_.
 */
#include "PortSource.h"

namespace {

// Gives each listed device PortFacts with nothing else known; an empty lister stays empty, which
// marks the source as fixed.
PortSource::FactsLister DevicesOnly(PortSource::Lister lister) {
    if (!lister)
        return {};
    return [lister = std::move(lister)] {
        QList<PortFacts> facts;
        for (const QString& device : lister())
            facts.append(PortFacts{device, {}, {}, {}, {}});
        return facts;
    };
}

} // namespace

PortSource::PortSource(PortMap map, FactsLister systemPorts, Numbering numbering)
    : map_(std::move(map)), systemPorts_(std::move(systemPorts)), numbering_(numbering) {}

// With QX57_PORTS set, the lister is dropped, so Refresh leaves the parsed list as it is.
PortSource::PortSource(const std::optional<QString>& qx57Ports, FactsLister systemPorts)
    : PortSource(PortMap(), qx57Ports ? FactsLister() : std::move(systemPorts)) {
    // Neither a list nor a way to look for ports leaves no port at all.
    if (qx57Ports)
        map_ = ParsePortList(*qx57Ports);
    else if (systemPorts_)
        map_ = BuildPortMap(std::nullopt, ListSystemPorts());
    // Runs once the map is set, so the identities of ports found at the start are known before the
    // first Refresh.
    RememberIdentities();
}

PortSource::PortSource(const std::optional<QString>& qx57Ports, Lister systemPorts)
    : PortSource(qx57Ports, DevicesOnly(std::move(systemPorts))) {}

PortSource PortSource::Fixed(PortMap map) {
    return PortSource(std::move(map), FactsLister());
}

PortSource PortSource::ComNames(FactsLister comNames) {
    PortSource source(PortMap(), std::move(comNames), Numbering::ByName);
    source.map_ = MapByComNumber(source.ListSystemPorts());
    return source;
}

PortSource PortSource::ComNames(Lister comNames) {
    return ComNames(DevicesOnly(std::move(comNames)));
}

PortSource PortSource::FromEnvironment() {
    std::optional<QString> fromEnv;
    if (qEnvironmentVariableIsSet("QX57_PORTS"))
        fromEnv = qEnvironmentVariable("QX57_PORTS");
#ifdef Q_OS_WIN
    if (!fromEnv)
        return ComNames(SystemPortFacts);
#endif
    return PortSource(fromEnv, SystemPortFacts);
}

PortFacts PortSource::Facts(int port) const {
    return FactsOf(map_.Path(port));
}

PortFacts PortSource::FactsOf(const QString& device) const {
    for (const PortFacts& facts : facts_)
        if (facts.device == device)
            return facts;
    return PortFacts{device, {}, {}, {}, {}};
}

QStringList PortSource::ListSystemPorts() {
    facts_ = systemPorts_();
    QStringList devices;
    for (const PortFacts& facts : std::as_const(facts_))
        devices << facts.device;
    return devices;
}

void PortSource::RememberIdentities() {
    for (int port = 1; port <= map_.Paths().size(); ++port)
        if (const QString identity = PortIdentity(Facts(port)); !identity.isEmpty())
            known_[port] = identity;
}

void PortSource::Refresh() {
    if (!systemPorts_)
        return;
    const QStringList devices = ListSystemPorts();
    // ByName takes each port's number from its COM name, so neither the old map nor known_ plays a
    // part.
    if (numbering_ == Numbering::ByName) {
        map_ = MapByComNumber(devices);
        return;
    }
    map_ = FollowSystemPorts(
        map_, devices, [this](const QString& device) { return PortIdentity(FactsOf(device)); },
        known_);
}
