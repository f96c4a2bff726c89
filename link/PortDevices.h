#pragma once

#include "PortFacts.h"

#include <QList>
#include <QStringList>

// One device of Windows' Ports class as SetupAPI describes it.
struct PortDevice {
    QString portName;     // COM3, from the device's registry key
    QString maker;        // SPDRP_MFG: FTDI
    QString friendlyName; // SPDRP_FRIENDLYNAME: USB Serial Port (COM3)
    QString description;  // SPDRP_DEVICEDESC: USB Serial Port
    QString instanceId;   // USB\VID_0403&PID_6001\A50285BI
};

// The adapter's serial number in its device instance id: the last part of
// a USB id (USB\VID_0403&PID_6001\A50285BI), the part after the product of
// an FTDI driver's id (FTDIBUS\VID_0403+PID_6001+A50285BIA\0000). Empty when
// the device has none, and Windows made the part up (it holds a '&').
QString SerialOfInstanceId(const QString& instanceId);

// The facts of each port of the serial device map, filled in from the
// device that has its name; a port without one keeps its name alone.
QList<PortFacts> PortFactsOf(const QStringList& comNames, const QList<PortDevice>& devices);
