#include "PortMap.h"
#include "PortSource.h"

#include <QLocale>
#include <QTest>

class TestPortMap : public QObject {
    Q_OBJECT
private slots:
    void environmentListNumbersFromCom1();
    void systemPortsUsbFirstInNaturalOrder();
    void naturalOrderHoldsInAnyLocale();
    void environmentWinsOverSystemPorts();
    void followingKeepsNumbersOfPortsThatStay_data();
    void followingKeepsNumbersOfPortsThatStay();
    void sourceFollowsSystemButNotEnvironment();
    void adapterPluggedBackGetsItsNumber();
    void factsForAPerson();
    void comNames_data();
    void comNames();
    void systemComNamesKeepTheirNumbers();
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

// The technician's locale must not reorder the COM numbers: under the C
// locale, or one that sorts letters otherwise, ttyS2 still comes before ttyS10.
void TestPortMap::naturalOrderHoldsInAnyLocale() {
    const QStringList listed = {"/dev/ttyS10", "/dev/ttyUSB10", "/dev/ttyS2", "/dev/ttyUSB9"};
    const QStringList expected = {"/dev/ttyUSB9", "/dev/ttyUSB10", "/dev/ttyS2", "/dev/ttyS10"};
    for (const QLocale& locale :
         {QLocale::c(), QLocale(QLocale::Swedish), QLocale(QLocale::Chinese)}) {
        QLocale::setDefault(locale);
        QCOMPARE(OrderSystemPorts(listed), expected);
    }
    QLocale::setDefault(QLocale::system());
}

void TestPortMap::environmentWinsOverSystemPorts() {
    const QStringList system = {"/dev/ttyS1", "/dev/ttyUSB0"};
    QCOMPARE(BuildPortMap(std::nullopt, system).Paths(),
             (QStringList{"/dev/ttyUSB0", "/dev/ttyS1"}));
    QCOMPARE(BuildPortMap(QString("/x/y"), system).Paths(), QStringList{"/x/y"});
    // Set but empty: the tool sees no port at all.
    QCOMPARE(BuildPortMap(QString(""), system).Path(1), QString());
}

void TestPortMap::followingKeepsNumbersOfPortsThatStay_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("system");
    QTest::addColumn<QStringList>("after");
    const QString usb0 = "/dev/ttyUSB0", usb1 = "/dev/ttyUSB1", acm0 = "/dev/ttyACM0",
                  s0 = "/dev/ttyS0";
    QTest::newRow("unchanged") << QStringList{usb0, s0} << QStringList{s0, usb0}
                               << QStringList{usb0, s0};
    // A new adapter would come first in a fresh map; here it takes the next number.
    QTest::newRow("plugged in") << QStringList{s0} << QStringList{s0, usb0}
                                << QStringList{s0, usb0};
    QTest::newRow("pulled out frees the number")
        << QStringList{usb0, usb1, s0} << QStringList{usb0, s0} << QStringList{usb0, "", s0};
    QTest::newRow("new ones fill the lowest free numbers in COM order")
        << QStringList{usb0, "", s0, ""} << QStringList{s0, usb0, acm0, usb1}
        << QStringList{usb0, usb1, s0, acm0};
    QTest::newRow("last one gone leaves no trailing number")
        << QStringList{usb0, s0} << QStringList{usb0} << QStringList{usb0};
    QTest::newRow("all gone") << QStringList{usb0} << QStringList{} << QStringList{};
}

void TestPortMap::followingKeepsNumbersOfPortsThatStay() {
    QFETCH(QStringList, before);
    QFETCH(QStringList, system);
    QFETCH(QStringList, after);
    QCOMPARE(FollowSystemPorts(PortMap(before), system).Paths(), after);
}

void TestPortMap::sourceFollowsSystemButNotEnvironment() {
    QStringList system = {"/dev/ttyS0", "/dev/ttyUSB0"};
    const auto lister = [&system] { return system; };

    PortSource followed(std::nullopt, lister);
    QCOMPARE(followed.Map().Paths(), (QStringList{"/dev/ttyUSB0", "/dev/ttyS0"}));
    system = {"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyUSB1"};
    followed.Refresh();
    QCOMPARE(followed.Map().Paths(), (QStringList{"/dev/ttyUSB0", "/dev/ttyS0", "/dev/ttyUSB1"}));

    // QX57_PORTS: a number is a position in the list, whatever the system has.
    PortSource fixed(QString("/tmp/a,/tmp/b"), lister);
    system = {};
    fixed.Refresh();
    QCOMPARE(fixed.Map().Paths(), (QStringList{"/tmp/a", "/tmp/b"}));
    PortSource given = PortSource::Fixed(PortMap({"/x"}));
    given.Refresh(); // has no lister to call
    QCOMPARE(given.Map().Paths(), QStringList{"/x"});

    // Neither a list nor a lister: no ports, and nothing to look at later.
    PortSource none(std::nullopt, PortSource::Lister());
    QVERIFY(none.Map().Paths().isEmpty());
    none.Refresh();
    QVERIFY(none.Map().Paths().isEmpty());
}

// Two alike USB adapters, A (serial number) and B (by-id name only), and a
// pseudo-terminal-like port the system knows nothing of.
void TestPortMap::adapterPluggedBackGetsItsNumber() {
    const PortFacts a{"/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI_A-if00-port0", "FTDI",
                      "FT232R USB UART", "A50285BI"};
    const PortFacts b{"/dev/ttyUSB1", "/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0", "1a86",
                      "USB Serial", ""};
    const auto as = [](PortFacts facts, const char* device) {
        facts.device = QString::fromLatin1(device);
        return facts;
    };
    QList<PortFacts> system{a, b};
    PortSource source(std::nullopt, [&system] { return system; });
    QCOMPARE(source.Map().Paths(), (QStringList{"/dev/ttyUSB0", "/dev/ttyUSB1"}));
    QCOMPARE(source.Facts(1), a);
    QCOMPARE(source.Facts(2), b);

    // Both pulled out; B comes back first and the system calls it ttyUSB0.
    system = {};
    source.Refresh();
    QVERIFY(source.Map().Paths().isEmpty());
    system = {as(b, "/dev/ttyUSB0")};
    source.Refresh();
    QCOMPARE(source.Map().Paths(), (QStringList{"", "/dev/ttyUSB0"}));
    QCOMPARE(source.Facts(2).serial, QString());
    QCOMPARE(source.Facts(2).byId, b.byId);

    // A port the system knows nothing of takes a number no absent adapter
    // holds; A, back as ttyUSB3, gets COM1 again.
    system = {as(b, "/dev/ttyUSB0"), PortFacts{"/dev/ttyS0", {}, {}, {}, {}}};
    source.Refresh();
    QCOMPARE(source.Map().Paths(), (QStringList{"", "/dev/ttyUSB0", "/dev/ttyS0"}));
    system << as(a, "/dev/ttyUSB3");
    source.Refresh();
    QCOMPARE(source.Map().Paths(), (QStringList{"/dev/ttyUSB3", "/dev/ttyUSB0", "/dev/ttyS0"}));
    QCOMPARE(source.Facts(1).serial, QString("A50285BI"));
    QCOMPARE(PortIdentity(source.Facts(1)), PortIdentity(a));
}

void TestPortMap::factsForAPerson() {
    QCOMPARE(PortFactsText(PortFacts{"/dev/pts/3", {}, {}, {}, {}}), QString("/dev/pts/3"));
    QCOMPARE(
        PortFactsText(PortFacts{"/dev/ttyUSB0", "/dev/serial/by-id/x", "FTDI", "FT232R", "A1"}),
        QString("/dev/ttyUSB0\n/dev/serial/by-id/x\n厂商: FTDI\n型号: FT232R\n序列号: A1"));
    // The serial number names the adapter; without one, its by-id name.
    QCOMPARE(PortIdentity(PortFacts{"/dev/ttyUSB0", "/dev/serial/by-id/x", {}, {}, "A1"}),
             PortIdentity(PortFacts{"/dev/ttyUSB7", "/dev/serial/by-id/y", {}, {}, "A1"}));
    QVERIFY(PortIdentity(PortFacts{"/dev/ttyUSB0", "/dev/serial/by-id/x", {}, {}, {}}) !=
            PortIdentity(PortFacts{"/dev/ttyUSB0", "/dev/serial/by-id/y", {}, {}, {}}));
    QCOMPARE(PortIdentity(PortFacts{"/dev/ttyS0", {}, {}, {}, {}}), QString());
}

void TestPortMap::comNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("number");
    QTest::newRow("COM1") << "COM1" << 1;
    QTest::newRow("any case") << "com12" << 12;
    QTest::newRow("leading zero") << "COM03" << 3;
    QTest::newRow("COM0") << "COM0" << 0;
    QTest::newRow("no digits") << "COM" << 0;
    QTest::newRow("trailing text") << "COM3x" << 0;
    QTest::newRow("sign") << "COM-3" << 0;
    QTest::newRow("device path") << "/dev/ttyUSB0" << 0;
    QTest::newRow("Windows device name") << "\\\\.\\COM3" << 0;
    QTest::newRow("beyond int") << "COM99999999999" << 0;
}

void TestPortMap::comNames() {
    QFETCH(QString, name);
    QFETCH(int, number);
    QCOMPARE(ComNumber(name), number);
}

void TestPortMap::systemComNamesKeepTheirNumbers() {
    // As Windows lists them: in no order, with names that are no COM port.
    QStringList system = {"COM7", "COM3", "LPT1", "COM0", "COM101", "com5"};
    PortSource source = PortSource::ComNames([&system] { return system; });
    QCOMPARE(source.Map().Paths(), (QStringList{"", "", "COM3", "", "COM5", "", "COM7"}));
    // An adapter pulled out frees its number only; a new one has its own.
    system = {"COM7", "COM4"};
    source.Refresh();
    QCOMPARE(source.Map().Path(3), QString());
    QCOMPARE(source.Map().Path(4), QString("COM4"));
    QCOMPARE(source.Map().Path(7), QString("COM7"));
    QCOMPARE(MapByComNumber({"COM100"}).Path(kHighestComNumber), QString("COM100"));
    system = {};
    source.Refresh();
    QVERIFY(source.Map().Paths().isEmpty());
}

QTEST_GUILESS_MAIN(TestPortMap)
#include "tst_PortMap.moc"
