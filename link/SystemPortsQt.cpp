/*
 * Lists the system's serial ports through QSerialPortInfo, either as bare device locations or as
 * PortFacts that add manufacturer, description and serial number. Each PortFacts also names the
 * /dev/serial/by-id link that resolves to the same device, matched by canonical path on both
 * sides.
 */
#include "PortSource.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSerialPortInfo>

namespace {

// udev's stable names of USB serial adapters, by the device each leads to.
QMap<QString, QString> ByIdNames() {
    QMap<QString, QString> names;
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    for (const QFileInfo& link :
         byId.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        names.insert(link.canonicalFilePath(), link.absoluteFilePath());
    return names;
}

} // namespace

QStringList SystemSerialPorts() {
    QStringList locations;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        locations << info.systemLocation();
    return locations;
}

QList<PortFacts> SystemPortFacts() {
    // Built once per call. A port with no by-id link gets an empty name from value().
    const QMap<QString, QString> byId = ByIdNames();
    QList<PortFacts> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports.append({info.systemLocation(),
                      byId.value(QFileInfo(info.systemLocation()).canonicalFilePath()),
                      info.manufacturer(), info.description(), info.serialNumber()});
    return ports;
}
