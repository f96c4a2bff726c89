#pragma once

#include <QString>

// What the system knows of the adapter behind a port, to tell two alike
// adapters apart. Only the device is always there.
struct PortFacts {
    QString device; // /dev/ttyUSB0, or COM3 on Windows
    QString byId;   // /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0
    QString maker;  // FTDI
    QString model;  // FT232R USB UART
    QString serial; // A50285BI

    bool operator==(const PortFacts&) const = default;
};

// The adapter itself across a pull and a re-plug, whatever device node the
// system gives it then: its serial number, else its by-id name; empty when
// the system knows neither.
QString PortIdentity(const PortFacts& facts);

// The facts for a person, one a line, the device first; a line only for
// what is known. A port with nothing but its device is just the device.
QString PortFactsText(const PortFacts& facts);
