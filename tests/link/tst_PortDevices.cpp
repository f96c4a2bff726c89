// What Windows' SetupAPI tells of an adapter, made into the facts of a
// port of the serial device map.
#include "PortDevices.h"

#include <QtTest>

class TestPortDevices : public QObject {
    Q_OBJECT
private slots:
    void serialOfInstanceId_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("serial");
        QTest::newRow("USB adapter") << "USB\\VID_0403&PID_6001\\A50285BI"
                                     << "A50285BI";
        QTest::newRow("lower-case bus") << "usb\\VID_067B&PID_2303\\1234"
                                        << "1234";
        QTest::newRow("FTDI driver") << "FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000"
                                     << "A50285BIA";
        // Windows makes up the last part of a device without a serial number.
        QTest::newRow("made-up part") << "USB\\VID_1A86&PID_7523\\5&2B4F1C3&0&2"
                                      << "";
        QTest::newRow("built-in port") << "ACPI\\PNP0501\\1"
                                       << "";
        QTest::newRow("too few parts") << "USB\\VID_0403&PID_6001"
                                       << "";
        QTest::newRow("FTDI id without serial") << "FTDIBUS\\VID_0403+PID_6001\\0000"
                                                << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void serialOfInstanceId() {
        QFETCH(QString, id);
        QFETCH(QString, serial);
        QCOMPARE(SerialOfInstanceId(id), serial);
    }

    void factsFollowTheDeviceOfTheSameName() {
        const QList<PortDevice> devices{
            {"COM3", "FTDI", "USB Serial Port (COM3)", "USB Serial Port",
             "FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000"},
            {"com4", "wch.cn", "", "USB-SERIAL CH340", "USB\\VID_1A86&PID_7523\\5&2B4F1C3&0&2"},
            {"LPT1", "(Standard port types)", "Printer Port (LPT1)", "Printer Port",
             "ACPI\\PNP0400\\0"},
        };
        const QList<PortFacts> facts = PortFactsOf({"COM4", "COM3", "COM7"}, devices);
        const QList<PortFacts> expected{
            // no friendly name: the description; no serial number
            {"COM4", "", "wch.cn", "USB-SERIAL CH340", ""},
            // the port leaves the friendly name: the device line has it
            {"COM3", "", "FTDI", "USB Serial Port", "A50285BIA"},
            // a port SetupAPI does not list (Wine's, a virtual one)
            {"COM7", "", "", "", ""},
        };
        QCOMPARE(facts, expected);
    }
};

QTEST_GUILESS_MAIN(TestPortDevices)
#include "tst_PortDevices.moc"
