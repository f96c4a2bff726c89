#include "PortMap.h"

#include <QTest>

class TestPortMap : public QObject {
    Q_OBJECT
private slots:
    void environmentListNumbersFromCom1();
    void systemPortsUsbFirstInNaturalOrder();
    void environmentWinsOverSystemPorts();
};

void TestPortMap::environmentListNumbersFromCom1() {
    const PortMap map = ParsePortList(" /tmp/a/line ,,/dev/pts/7,");
    QCOMPARE(map.Path(1), QString("/tmp/a/line"));
    QCOMPARE(map.Path(2), QString()); // empty entry: COM2 has no device
    QCOMPARE(map.Path(3), QString("/dev/pts/7"));
    QCOMPARE(map.Path(4), QString());
    for (int outside : {0, -1, 5, 101})
        QCOMPARE(map.Path(outside), QString());
    QCOMPARE(ParsePortList("").Path(1), QString());
}

void TestPortMap::systemPortsUsbFirstInNaturalOrder() {
    const QStringList listed = {"/dev/ttyS10",  "/dev/ttyS2",    "/dev/ttyUSB10", "/dev/ttyACM0",
                                "/dev/ttyS0",   "/dev/ttyUSB2",  "/dev/rfcomm1",  "/dev/ttyUSB0",
                                "/dev/ttyAMA0", "/dev/ttyACM11", "/dev/ttyACM2"};
    QCOMPARE(OrderSystemPorts(listed),
             (QStringList{"/dev/ttyUSB0", "/dev/ttyUSB2", "/dev/ttyUSB10", "/dev/ttyACM0",
                          "/dev/ttyACM2", "/dev/ttyACM11", "/dev/rfcomm1", "/dev/ttyAMA0",
                          "/dev/ttyS0", "/dev/ttyS2", "/dev/ttyS10"}));
    QCOMPARE(OrderSystemPorts({}), QStringList());
}

void TestPortMap::environmentWinsOverSystemPorts() {
    const QStringList system = {"/dev/ttyS1", "/dev/ttyUSB0"};
    QCOMPARE(BuildPortMap(std::nullopt, system).Paths(),
             (QStringList{"/dev/ttyUSB0", "/dev/ttyS1"}));
    QCOMPARE(BuildPortMap(QString("/x/y"), system).Paths(), QStringList{"/x/y"});
    // Set but empty: the tool sees no port at all.
    QCOMPARE(BuildPortMap(QString(""), system).Path(1), QString());
}

QTEST_GUILESS_MAIN(TestPortMap)
#include "tst_PortMap.moc"
