#include "PortSource.h"

#include <QSerialPortInfo>

QStringList SystemSerialPorts() {
    QStringList locations;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        locations << info.systemLocation();
    return locations;
}
