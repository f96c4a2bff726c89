// The Windows serial layer on a real line: Wine's COM ports, linked to
// virtual modules on pseudo-terminals (tests/windows/wine_sim.py starts them
// and names them in QX57_TEST_PORTS: "COM7=<control file>,COM8=...", the
// first at 9600 Bd, the second at 56000).
#include "LineSettings.h"
#include "PortSource.h"
#include "WinSerialLibrary.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <windows.h>

namespace {

// Channel 1's temperature: read one register at 0028.
const QByteArray kReadCh1 = QByteArray::fromHex("00030028000105D3");
// The module's answer: 25.3 ℃.
const QByteArray kCh1Reply = QByteArray::fromHex("00030200FD4405");

struct TestPort {
    QString com;
    QString control; // the module's control file
};

QList<TestPort> TestPorts() {
    QList<TestPort> ports;
    for (const QString& entry :
         qEnvironmentVariable("QX57_TEST_PORTS").split(u',', Qt::SkipEmptyParts))
        ports.append({entry.section(u'=', 0, 0), entry.section(u'=', 1)});
    return ports;
}

int BaudCode(int rate) {
    return LineSettings::GetBaudCode(rate);
}

// Reads until `want` bytes are in or the deadline passes, letting the event
// loop run between reads.
QByteArray ReadUntil(SerialLibrary& lib, int port, int want, int ms = 3000) {
    QByteArray got;
    char buf[256];
    const QDeadlineTimer deadline(ms);
    while (got.size() < want && !deadline.hasExpired()) {
        const int n = lib.sio_read(port, buf, sizeof buf);
        if (n < 0)
            return got + "<read " + QByteArray::number(n) + ">";
        got.append(buf, n);
        if (n == 0)
            QTest::qWait(5);
    }
    return got;
}

bool SetControl(const QString& file, const QByteArray& words) {
    // Written whole under another name and renamed, as the module asks.
    QFile part(file + QStringLiteral(".part"));
    if (!part.open(QIODevice::WriteOnly) || part.write(words) != words.size())
        return false;
    part.close();
    return MoveFileExW(part.fileName().toStdWString().c_str(), file.toStdWString().c_str(),
                       MOVEFILE_REPLACE_EXISTING) != 0;
}

} // namespace

class TestWinSerialLibrary : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        ports_ = TestPorts();
        QVERIFY2(ports_.size() == 2, "QX57_TEST_PORTS names two COM ports");
    }

    void opensOnlyMappedPortsThatAreThere() {
        WinSerialLibrary lib(PortMap({ports_[0].com, QString(), QStringLiteral("COM99")}));
        QCOMPARE(lib.sio_open(2), SerialLibrary::kBadPort); // no device for COM2
        QCOMPARE(lib.sio_open(3), SerialLibrary::kRefused); // COM99 does not exist
        QVERIFY(!lib.LastErrorText(3).isEmpty());
        QCOMPARE(lib.sio_open(1), 0);
        QVERIFY(lib.LastErrorText(1).isEmpty());
        QCOMPARE(lib.sio_open(1), SerialLibrary::kBadPort); // open already
        QCOMPARE(lib.sio_close(1), 0);
        QCOMPARE(lib.sio_close(1), SerialLibrary::kBadPort);
    }

    // Windows refuses a second program a port with "access denied". Wine
    // lets it open; so this is told by the code alone.
    void deniedAccessIsABusyPort() {
        QCOMPARE(WinSerialLibrary::OpenFailure(ERROR_ACCESS_DENIED), SerialLibrary::kPortBusy);
        QCOMPARE(WinSerialLibrary::OpenFailure(ERROR_SHARING_VIOLATION), SerialLibrary::kPortBusy);
        QCOMPARE(WinSerialLibrary::OpenFailure(ERROR_FILE_NOT_FOUND), SerialLibrary::kRefused);
        WinSerialLibrary lib(PortMap({ports_[0].com}));
        QVERIFY(lib.sio_open(1) == 0);
        QCOMPARE(lib.HolderPid(1), 0); // Windows does not say who holds it
    }

    // The system's list has the modules' ports by their COM names. Wine's
    // SetupAPI knows no device behind them (wine-limits/SetupApiPorts.c),
    // so they come without adapter facts.
    void systemListsThePortsByName() {
        const QList<PortFacts> facts = SystemPortFacts();
        for (const TestPort& port : ports_)
            QVERIFY2(facts.contains(PortFacts{port.com, {}, {}, {}, {}}), qPrintable(port.com));
    }

    void exchangeWithTheModule() {
        WinSerialLibrary lib(PortMap({ports_[0].com}));
        QCOMPARE(lib.sio_open(1), 0);
        QCOMPARE(lib.sio_ioctl(1, BaudCode(9600), 3), 0);
        QCOMPARE(lib.sio_flowctrl(1, 0), 0);
        // A pseudo-terminal has no modem-control lines: taken as done.
        QCOMPARE(lib.sio_DTR(1, 1), 0);
        QCOMPARE(lib.sio_RTS(1, 1), 0);
        QCOMPARE(lib.sio_getbaud(1), 9600);
        char none[8];
        QCOMPARE(lib.sio_read(1, none, sizeof none), 0); // nothing has come: at once

        QSignalSpy news(&lib, &SerialLibrary::ReadyRead);
        QCOMPARE(lib.sio_write(1, kReadCh1.constData(), kReadCh1.size()), kReadCh1.size());
        // The answer is told through the event loop, then read.
        QVERIFY(news.wait(3000));
        QCOMPARE(news.first().first().toInt(), 1);
        QCOMPARE(ReadUntil(lib, 1, kCh1Reply.size()), kCh1Reply);
    }

    void lineRateReachesTheModule() {
        WinSerialLibrary lib(PortMap({ports_[0].com}));
        QCOMPARE(lib.sio_open(1), 0);
        // At another rate than its own the module hears only noise.
        QCOMPARE(lib.sio_ioctl(1, BaudCode(19200), 3), 0);
        QCOMPARE(lib.sio_getbaud(1), 19200);
        QCOMPARE(lib.sio_write(1, kReadCh1.constData(), kReadCh1.size()), kReadCh1.size());
        QCOMPARE(ReadUntil(lib, 1, 1, 600), QByteArray());
        QCOMPARE(lib.sio_ioctl(1, BaudCode(9600), 3), 0);
        QCOMPARE(lib.sio_write(1, kReadCh1.constData(), kReadCh1.size()), kReadCh1.size());
        QCOMPARE(ReadUntil(lib, 1, kCh1Reply.size()), kCh1Reply);
    }

    // 56000 is a plain rate. A driver that cannot make it (Wine on Linux
    // sets 38400 instead) refuses it; the line never runs at another rate
    // than the one asked for.
    void rateIsMadeOrRefused() {
        WinSerialLibrary lib(PortMap({ports_[1].com}));
        QCOMPARE(lib.sio_open(1), 0);
        QCOMPARE(lib.sio_ioctl(1, BaudCode(9600), 3), 0);
        const int result = lib.sio_ioctl(1, BaudCode(56000), 3);
        if (result == SerialLibrary::kRateRefused) {
            QCOMPARE(lib.sio_getbaud(1), 9600);
            QVERIFY(!lib.LastErrorText(1).isEmpty());
            QSKIP("this system's driver cannot make 56000 Bd");
        }
        QCOMPARE(result, 0);
        QCOMPARE(lib.sio_getbaud(1), 56000);
        QCOMPARE(lib.sio_write(1, kReadCh1.constData(), kReadCh1.size()), kReadCh1.size());
        QCOMPARE(ReadUntil(lib, 1, kCh1Reply.size()), kCh1Reply);
    }

    void codesOutsideTheTablesAreRefused() {
        WinSerialLibrary lib(PortMap({ports_[0].com}));
        QCOMPARE(lib.sio_open(1), 0);
        QCOMPARE(lib.sio_ioctl(1, 99, 3), SerialLibrary::kBadParam);
        QCOMPARE(lib.sio_ioctl(1, BaudCode(9600), 16 | 3), SerialLibrary::kBadParam);
        QCOMPARE(lib.sio_flowctrl(1, 1), SerialLibrary::kBadParam);
        int timeout = 0;
        QCOMPARE(lib.sio_SetWriteTimeouts(1, 250), 0);
        QCOMPARE(lib.sio_GetWriteTimeouts(1, timeout), 0);
        QCOMPARE(timeout, 250);
        QCOMPARE(lib.sio_close(1), 0);
        char buf[4];
        QCOMPARE(lib.sio_read(1, buf, sizeof buf), SerialLibrary::kBadPort);
        QCOMPARE(lib.sio_write(1, buf, sizeof buf), SerialLibrary::kBadPort);
        QCOMPARE(lib.ClearInput(1), SerialLibrary::kBadPort);
    }

    void clearInputDropsWhatHasCome() {
        WinSerialLibrary lib(PortMap({ports_[0].com}));
        QCOMPARE(lib.sio_open(1), 0);
        QCOMPARE(lib.sio_ioctl(1, BaudCode(9600), 3), 0);
        QCOMPARE(lib.sio_write(1, kReadCh1.constData(), kReadCh1.size()), kReadCh1.size());
        // The whole answer takes 7 ms on the wire at 9600 Bd.
        QTest::qWait(300);
        QVERIFY(lib.ClearInput(1) >= 0);
        char buf[16];
        QCOMPARE(lib.sio_read(1, buf, sizeof buf), 0);
    }

    // Runs last: the module stays pulled out.
    void pulledOutIsAPortGone() {
        WinSerialLibrary lib(PortMap({ports_[0].com}));
        QCOMPARE(lib.sio_open(1), 0);
        QCOMPARE(lib.sio_ioctl(1, BaudCode(9600), 3), 0);
        QSignalSpy news(&lib, &SerialLibrary::ReadyRead);
        QVERIFY(SetControl(ports_[0].control, "unplug"));
        char buf[16];
        int result = 0;
        const QDeadlineTimer deadline(5000);
        while (result >= 0 && !deadline.hasExpired()) {
            QTest::qWait(20);
            result = lib.sio_write(1, kReadCh1.constData(), kReadCh1.size());
            if (result >= 0)
                result = lib.sio_read(1, buf, sizeof buf);
        }
        QCOMPARE(result, SerialLibrary::kPortGone);
        QVERIFY(!lib.LastErrorText(1).isEmpty());
        // Gone stays gone until the port is opened again.
        QCOMPARE(lib.sio_read(1, buf, sizeof buf), SerialLibrary::kPortGone);
        QCOMPARE(lib.sio_close(1), 0);
        QVERIFY(!lib.LastErrorText(1).isEmpty()); // kept past the close
    }

private:
    QList<TestPort> ports_;
};

QTEST_GUILESS_MAIN(TestWinSerialLibrary)
#include "tst_WinSerialLibrary.moc"
