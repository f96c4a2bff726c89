#include "PortSource.h"

#include <QSerialPortInfo>

PortSource::PortSource(PortMap map, Lister systemPorts)
    : map_(std::move(map)), systemPorts_(std::move(systemPorts)) {}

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

PortSource PortSource::FromEnvironment() {
    std::optional<QString> fromEnv;
    if (qEnvironmentVariableIsSet("QX57_PORTS"))
        fromEnv = qEnvironmentVariable("QX57_PORTS");
#ifdef Q_OS_WIN
    // Windows names its ports COMn already; keep the numbers as they are.
    if (!fromEnv) {
        constexpr int kComNumbers = 100;
        QStringList names;
        for (int n = 1; n <= kComNumbers; ++n)
            names << QStringLiteral("COM%1").arg(n);
        return Fixed(PortMap(names));
    }
#endif
    return PortSource(fromEnv, SystemSerialPorts);
}

void PortSource::Refresh() {
    if (systemPorts_)
        map_ = FollowSystemPorts(map_, systemPorts_());
}

QStringList SystemSerialPorts() {
    QStringList locations;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        locations << info.systemLocation();
    return locations;
}
