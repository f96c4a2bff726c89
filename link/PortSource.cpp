#include "PortSource.h"

PortSource::PortSource(PortMap map, Lister systemPorts, Numbering numbering)
    : map_(std::move(map)), systemPorts_(std::move(systemPorts)), numbering_(numbering) {}

PortSource::PortSource(const std::optional<QString>& qx57Ports, Lister systemPorts)
    : PortSource(PortMap(), qx57Ports ? Lister() : std::move(systemPorts)) {
    // Neither a list nor a way to look for ports leaves no port at all.
    if (qx57Ports)
        map_ = ParsePortList(*qx57Ports);
    else if (systemPorts_)
        map_ = BuildPortMap(std::nullopt, systemPorts_());
}

PortSource PortSource::Fixed(PortMap map) {
    return PortSource(std::move(map), Lister());
}

PortSource PortSource::ComNames(Lister comNames) {
    PortMap map = MapByComNumber(comNames());
    return PortSource(std::move(map), std::move(comNames), Numbering::ByName);
}

PortSource PortSource::FromEnvironment() {
    std::optional<QString> fromEnv;
    if (qEnvironmentVariableIsSet("QX57_PORTS"))
        fromEnv = qEnvironmentVariable("QX57_PORTS");
#ifdef Q_OS_WIN
    if (!fromEnv)
        return ComNames(SystemSerialPorts);
#endif
    return PortSource(fromEnv, SystemSerialPorts);
}

void PortSource::Refresh() {
    if (!systemPorts_)
        return;
    map_ = numbering_ == Numbering::ByName ? MapByComNumber(systemPorts_())
                                           : FollowSystemPorts(map_, systemPorts_());
}
