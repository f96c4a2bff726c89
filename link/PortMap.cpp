#include "PortMap.h"

#include <QCollator>
#include <QLocale>
#include <QSerialPortInfo>
#include <algorithm>

namespace {

// COM numbers the classic library can address; also the Windows fallback's extent.
[[maybe_unused]] constexpr int kComNumbers = 100;

QString FileName(const QString& path) {
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// 0 for USB-serial adapters, 1 for USB modems (CDC-ACM), 2 for the rest.
int Group(const QString& name) {
    if (name.startsWith(u"ttyUSB"))
        return 0;
    if (name.startsWith(u"ttyACM"))
        return 1;
    return 2;
}

} // namespace

QString PortMap::Path(int port) const {
    if (port < 1 || port > paths_.size())
        return {};
    return paths_.at(port - 1);
}

PortMap ParsePortList(const QString& qx57Ports) {
    QStringList paths = qx57Ports.split(u',', Qt::KeepEmptyParts);
    for (QString& path : paths)
        path = path.trimmed();
    return PortMap(paths);
}

QStringList OrderSystemPorts(const QStringList& systemLocations) {
    // Numeric mode compares runs of digits by value, so that ttyS2 sorts
    // before ttyS10. A fixed locale: the C locale would compare plain text.
    QCollator natural{QLocale(QLocale::English)};
    natural.setNumericMode(true);
    QStringList ordered = systemLocations;
    std::stable_sort(ordered.begin(), ordered.end(), [&](const QString& a, const QString& b) {
        const QString na = FileName(a);
        const QString nb = FileName(b);
        if (Group(na) != Group(nb))
            return Group(na) < Group(nb);
        return natural.compare(na, nb) < 0;
    });
    return ordered;
}

PortMap BuildPortMap(const std::optional<QString>& qx57Ports, const QStringList& systemLocations) {
    if (qx57Ports)
        return ParsePortList(*qx57Ports);
    return PortMap(OrderSystemPorts(systemLocations));
}

const PortMap& ProcessPortMap() {
    static const PortMap map = [] {
        std::optional<QString> fromEnv;
        if (qEnvironmentVariableIsSet("QX57_PORTS"))
            fromEnv = qEnvironmentVariable("QX57_PORTS");
#ifdef Q_OS_WIN
        // Windows names its ports COMn already; keep the numbers as they are.
        if (!fromEnv) {
            QStringList names;
            for (int n = 1; n <= kComNumbers; ++n)
                names << QStringLiteral("COM%1").arg(n);
            return PortMap(names);
        }
#endif
        QStringList locations;
        if (!fromEnv)
            for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
                locations << info.systemLocation();
        return BuildPortMap(fromEnv, locations);
    }();
    return map;
}
