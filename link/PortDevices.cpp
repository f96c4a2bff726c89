/*
 * Reads a Windows adapter's serial number out of its instance id and joins SetupAPI device records
 * to COM names as port facts.
 */
#include "PortDevices.h"

#include <QRegularExpression>

QString SerialOfInstanceId(const QString& instanceId) {
    const QStringList parts = instanceId.split(u'\\');
    if (parts.size() < 3)
        return QString();
    const QString bus = parts[0].toUpper();
    QString serial;
    // For FTDIBUS the middle part must hold exactly two '+': "VID_0403+PID_6001+A50285BIA" gives
    // "A50285BIA".
    if (bus == QLatin1String("USB"))
        serial = parts[2];
    else if (bus == QLatin1String("FTDIBUS") && parts[1].count(u'+') == 2)
        serial = parts[1].section(u'+', 2);
    // An unknown bus gives empty too.
    return serial.contains(u'&') ? QString() : serial;
}

namespace {

// "USB Serial Port (COM3)" names the model and the port; the port is the
// device's own line already.
QString ModelOf(const PortDevice& device) {
    static const QRegularExpression portSuffix(QStringLiteral("\\s*\\(COM\\d+\\)$"),
                                               QRegularExpression::CaseInsensitiveOption);
    QString model = device.friendlyName;
    // The "(COM3)" suffix is cut in any case; a name that is only that suffix, or none, falls back
    // to the description.
    model.remove(portSuffix);
    return model.isEmpty() ? device.description : model;
}

} // namespace

QList<PortFacts> PortFactsOf(const QStringList& comNames, const QList<PortDevice>& devices) {
    QList<PortFacts> ports;
    for (const QString& name : comNames) {
        PortFacts facts{name, {}, {}, {}, {}};
        for (const PortDevice& device : devices) {
            // Names match in any case and the first matching device wins.
            if (device.portName.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            facts.maker = device.maker;
            facts.model = ModelOf(device);
            facts.serial = SerialOfInstanceId(device.instanceId);
            break;
        }
        ports.append(facts);
    }
    return ports;
}
