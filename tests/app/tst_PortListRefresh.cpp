// The real window on the real serial layer while adapters come and go: the
// port list looks again each time it opens, unless a port is open.
#include "PtyPair.h"
#include "QtSerialLibrary.h"
#include "TickCounter.h"
#include "cComm.h"
#include "frmMain.h"

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

QStringList Entries(const QComboBox* list) {
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries << list->itemText(i);
    return entries;
}

// A QX57_PORTS-style map of two numbers, each a link that can point at its
// own pseudo-terminal (plugged in) or at nothing (pulled out).
struct TwoPorts {
    QTemporaryDir dir;
    PtyPair lines[2];
    QString Path(int com) const { return dir.filePath(QStringLiteral("com%1").arg(com)); }
    bool PlugIn(int com) { return QFile::link(lines[com - 1].SlavePath(), Path(com)); }
    bool PullOut(int com) { return QFile::remove(Path(com)); }
    PortMap Map() const { return PortMap({Path(1), Path(2)}); }
};

} // namespace

class TestPortListRefresh : public QObject {
    Q_OBJECT

    QComboBox* ports(frmMain& window) { return window.findChild<QComboBox*>("ComboPort"); }

    // Opens the list as a technician would, and closes it again.
    QStringList Look(frmMain& window) {
        QComboBox* list = ports(window);
        list->showPopup();
        list->hidePopup();
        return Entries(list);
    }

private slots:
    void fixedListFollowsWhichDevicesExist() {
        TwoPorts line; // COM2 has no device yet
        QVERIFY(line.PlugIn(1));
        QtSerialLibrary library(line.Map());
        frmMain window(library, DefaultTickCounter());
        QCOMPARE(Entries(ports(window)), QStringList{"COM1"});
        QCOMPARE(ports(window)->toolTip(), line.Path(1)); // the closed list names its device

        QVERIFY(line.PlugIn(2));
        QCOMPARE(Look(window), (QStringList{"COM1", "COM2"}));
        QCOMPARE(ports(window)->currentText(), QString("COM1")); // stays chosen
        QCOMPARE(ports(window)->itemData(1, Qt::ToolTipRole).toString(), line.Path(2));

        ports(window)->setCurrentIndex(1);
        QVERIFY(line.PullOut(1));
        QCOMPARE(Look(window), QStringList{"COM2"});
        QCOMPARE(ports(window)->currentText(), QString("COM2"));
        QCOMPARE(ports(window)->toolTip(), line.Path(2));

        QVERIFY(line.PullOut(2));
        QCOMPARE(Look(window), QStringList());
        QCOMPARE(ports(window)->currentIndex(), -1);
    }

    void systemPortsKeepTheirNumbers() {
        PtyPair usb0, usb1;
        QStringList present{usb0.SlavePath()};
        QtSerialLibrary library(PortSource(std::nullopt, [&present] { return present; }));
        frmMain window(library, DefaultTickCounter());
        QCOMPARE(Entries(ports(window)), QStringList{"COM1"});

        present << usb1.SlavePath();
        QCOMPARE(Look(window), (QStringList{"COM1", "COM2"}));
        ports(window)->setCurrentIndex(1);
        present.removeFirst();
        // COM2 is still COM2, and still the one chosen.
        QCOMPARE(Look(window), QStringList{"COM2"});
        QCOMPARE(ports(window)->currentText(), QString("COM2"));
        // The chosen port goes: nothing is chosen in its place.
        present = {usb0.SlavePath()};
        QCOMPARE(Look(window), QStringList{"COM1"});
        QCOMPARE(ports(window)->currentIndex(), -1);
    }

    // Two alike adapters: each entry's tooltip tells them apart, and the one
    // pulled out and plugged back in, as another device, is its old COM number.
    void entriesTellAlikeAdaptersApart() {
        PtyPair first, second, again;
        const auto adapter = [](const PtyPair& line, const char* serial) {
            return PortFacts{
                line.SlavePath(),
                QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_%1-if00-port0")
                    .arg(QLatin1String(serial)),
                "FTDI", "FT232R USB UART", QLatin1String(serial)};
        };
        QList<PortFacts> present{adapter(first, "A1"), adapter(second, "B2")};
        QtSerialLibrary library(PortSource(std::nullopt, [&present] { return present; }));
        frmMain window(library, DefaultTickCounter());
        QComboBox* list = ports(window);
        QCOMPARE(Entries(list), (QStringList{"COM1", "COM2"}));
        const QString tip = list->itemData(1, Qt::ToolTipRole).toString();
        QCOMPARE(tip.split(u'\n'),
                 (QStringList{second.SlavePath(),
                              "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_B2-if00-port0",
                              "厂商: FTDI", "型号: FT232R USB UART", "序列号: B2"}));
        QVERIFY(list->itemData(0, Qt::ToolTipRole).toString().endsWith("序列号: A1"));

        present = {adapter(second, "B2")};
        QCOMPARE(Look(window), QStringList{"COM2"});
        present = {adapter(second, "B2"), adapter(again, "A1")};
        QCOMPARE(Look(window), (QStringList{"COM1", "COM2"}));
        QVERIFY(list->itemData(0, Qt::ToolTipRole).toString().startsWith(again.SlavePath()));
    }

    void openPortKeepsTheList() {
        TwoPorts line;
        QVERIFY(line.PlugIn(1));
        QtSerialLibrary library(line.Map());
        frmMain window(library, DefaultTickCounter());
        window.findChild<QPushButton*>("cmdOpenPort")->click();
        QVERIFY(window.oComm()->PortOpen());

        QVERIFY(line.PlugIn(2));
        QCOMPARE(Look(window), QStringList{"COM1"});
        window.findChild<QPushButton*>("cmdClosePort")->click();
        QCOMPARE(Look(window), (QStringList{"COM1", "COM2"}));
    }
};

QTEST_MAIN(TestPortListRefresh)
#include "tst_PortListRefresh.moc"
