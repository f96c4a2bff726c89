#include "LineRate.h"
#include "LineSettings.h"
#include "PtyPair.h"
#include "QtSerialLibrary.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <termios.h>

namespace {

// Reads through the library until `want` bytes are in or the deadline passes;
// the library must deliver without an event loop running.
QByteArray ReadUntil(SerialLibrary& lib, int port, int want, int chunk = 1024) {
    QByteArray got;
    QByteArray buf(chunk, '\0');
    const QDeadlineTimer deadline(5000);
    while (got.size() < want && !deadline.hasExpired()) {
        const int n = lib.sio_read(port, buf.data(), chunk);
        if (n > chunk)
            return "read more than asked";
        if (n > 0)
            got.append(buf.constData(), n);
        else
            QTest::qSleep(2);
    }
    return got;
}

termios LineOf(const PtyPair& pty) {
    termios tio{};
    // On Linux the master side reports the slave's line settings.
    tcgetattr(pty.MasterFd(), &tio);
    return tio;
}

} // namespace

class TestQtSerialLibrary : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void opensOnlyMappedDevices();
    void portInUseCannotBeOpenedAgain();
    void setUpSucceedsOnPseudoTerminal();
    void rejectsCodesOutsideTheTables();
    void lineSettingsReachTheDevice_data();
    void lineSettingsReachTheDevice();
    void readReturnsAtOnceWithWhatArrived();
    void writeReachesTheOtherSide();
    void writeGivesUpAtItsTimeout();
    void closedPortRefusesIo();
    void symlinkIsFollowedAnewAtEachOpen();
    void farSideClosedIsAPortGone();
    void clearInputLeavesNothingPending();
    void newsOfAPortComesFromTheEventLoop();

private:
    std::unique_ptr<PtyPair> a, b;
    std::unique_ptr<QtSerialLibrary> lib;
};

void TestQtSerialLibrary::init() {
    a = std::make_unique<PtyPair>();
    b = std::make_unique<PtyPair>();
    QVERIFY(a->IsValid() && b->IsValid());
    lib = std::make_unique<QtSerialLibrary>(PortMap({a->SlavePath(), "", b->SlavePath()}));
}

void TestQtSerialLibrary::cleanup() {
    lib.reset();
    a.reset();
    b.reset();
}

void TestQtSerialLibrary::opensOnlyMappedDevices() {
    QCOMPARE(lib->DevicePath(1), a->SlavePath());
    QCOMPARE(lib->DevicePath(2), QString());
    QCOMPARE(lib->sio_open(1), 0);
    QCOMPARE(lib->sio_open(3), 0);
    for (int unmapped : {2, 4, 0, -1})
        QVERIFY(lib->sio_open(unmapped) != 0);
    QTemporaryDir dir;
    QtSerialLibrary missing(PortMap({dir.filePath("no-such-device")}));
    QVERIFY(missing.sio_open(1) != 0);
}

void TestQtSerialLibrary::portInUseCannotBeOpenedAgain() {
    QCOMPARE(lib->sio_open(1), 0);
    QVERIFY(lib->sio_open(1) != 0);
    QtSerialLibrary other(PortMap({a->SlavePath()}));
    // Held by another program is no lack of rights: no dialout hint for it.
    const int held = other.sio_open(1);
    QVERIFY(held != 0);
    QVERIFY(held != SerialLibrary::kAccessDenied);
    // The failed opens left the first one working.
    QCOMPARE(lib->sio_write(1, "ok", 2), 2);
    QCOMPARE(a->Read(2, 2000), QByteArray("ok"));
    QCOMPARE(lib->sio_close(1), 0);
    QCOMPARE(other.sio_open(1), 0);
}

void TestQtSerialLibrary::setUpSucceedsOnPseudoTerminal() {
    QCOMPARE(lib->sio_open(1), 0);
    QCOMPARE(lib->sio_ioctl(1, 12, 3), 0);
    for (int flow : {3, 12, 0})
        QCOMPARE(lib->sio_flowctrl(1, flow), 0);
    // A pty has no modem lines; that must not keep a virtual module from opening.
    for (int level : {1, 0, 1}) {
        QCOMPARE(lib->sio_DTR(1, level), 0);
        QCOMPARE(lib->sio_RTS(1, level), 0);
    }
    QCOMPARE(lib->sio_getbaud(1), 9600);
    QCOMPARE(lib->sio_SetWriteTimeouts(1, 250), 0);
    int timeout = 0;
    QCOMPARE(lib->sio_GetWriteTimeouts(1, timeout), 0);
    QCOMPARE(timeout, 250);
}

void TestQtSerialLibrary::rejectsCodesOutsideTheTables() {
    QCOMPARE(lib->sio_open(1), 0);
    QVERIFY(lib->sio_ioctl(1, 21, 3) != 0);
    QVERIFY(lib->sio_ioctl(1, -1, 3) != 0);
    QVERIFY(lib->sio_ioctl(1, 12, 16 | 3) != 0); // no parity has code 16
    for (int flow : {1, 15, -1})
        QVERIFY(lib->sio_flowctrl(1, flow) != 0);
    // The line keeps its last good setting.
    QCOMPARE(lib->sio_ioctl(1, 13, 3), 0);
    QVERIFY(lib->sio_ioctl(1, 99, 3) != 0);
    QCOMPARE(lib->sio_getbaud(1), 19200);
}

void TestQtSerialLibrary::lineSettingsReachTheDevice_data() {
    QTest::addColumn<int>("baudCode");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("rate");
    QTest::addColumn<bool>("twoStopBits");
    // A Linux pty forces 8 data bits without parity, so only the rate and
    // the stop bits can be seen from the other side. The rate is read back
    // through termios2, as the virtual module reads it, so that a custom
    // rate (BOTHER) shows as the number it is.
    QTest::newRow("50") << 0 << 3 << 50 << false;
    QTest::newRow("9600") << 12 << 3 << 9600 << false;
    QTest::newRow("19200, 2 stop bits") << 13 << (3 | 4) << 19200 << true;
    QTest::newRow("921600") << 19 << 3 << 921600 << false;
    QTest::newRow("56000, no Bxxx constant") << 20 << 3 << 56000 << false;
}

void TestQtSerialLibrary::lineSettingsReachTheDevice() {
    QFETCH(int, baudCode);
    QFETCH(int, mode);
    QFETCH(int, rate);
    QFETCH(bool, twoStopBits);
    QCOMPARE(LineSettings::GetBaudCode(rate), baudCode);
    QCOMPARE(lib->sio_open(1), 0);
    QCOMPARE(lib->sio_ioctl(1, baudCode, mode), 0);
    QCOMPARE(lib->sio_getbaud(1), rate);
    QCOMPARE(ReadLineRate(a->MasterFd()), std::optional<int>(rate));
    const termios tio = LineOf(*a);
    QCOMPARE((tio.c_cflag & CSTOPB) != 0, twoStopBits);
    QCOMPARE(uint(tio.c_cflag & CSIZE), uint(CS8));
}

void TestQtSerialLibrary::readReturnsAtOnceWithWhatArrived() {
    QCOMPARE(lib->sio_open(1), 0);
    char buf[16];
    QVERIFY(lib->sio_read(1, buf, sizeof buf) <= 0);
    a->Write(QByteArray("\x00\x03\x02\xFF\x38", 5));
    QCOMPARE(ReadUntil(*lib, 1, 5), QByteArray("\x00\x03\x02\xFF\x38", 5));
    // More than one read's worth comes out in order, never more than asked per call.
    QByteArray big(3000, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    a->Write(big);
    QCOMPARE(ReadUntil(*lib, 1, big.size(), 1024), big);
    QVERIFY(lib->sio_read(1, buf, sizeof buf) <= 0);
}

void TestQtSerialLibrary::writeReachesTheOtherSide() {
    QCOMPARE(lib->sio_open(3), 0);
    QCOMPARE(lib->sio_ioctl(3, 12, 3), 0);
    const QByteArray frame("\x00\x03\x00\x28\x00\x01\x05\xD3", 8);
    QCOMPARE(lib->sio_write(3, frame.constData(), 8), 8);
    QCOMPARE(b->Read(8, 2000), frame);
    QCOMPARE(a->Read(1, 50), QByteArray()); // COM1 is another line
}

void TestQtSerialLibrary::writeGivesUpAtItsTimeout() {
    QCOMPARE(lib->sio_open(1), 0);
    QCOMPARE(lib->sio_SetWriteTimeouts(1, 20), 0);
    // Nobody reads the other side: the pty's buffers fill up long before this.
    const QByteArray flood(4 * 1024 * 1024, 'x');
    const int written = lib->sio_write(1, flood.constData(), static_cast<int>(flood.size()));
    QVERIFY(written >= 0);
    QVERIFY(written < flood.size());
    // Nothing of the dropped rest trickles out later, even with the event loop running.
    QByteArray drained;
    for (int round = 0; round < 30; ++round) {
        QCoreApplication::processEvents();
        drained += a->Read(static_cast<int>(flood.size()), 10);
    }
    QVERIFY2(drained.size() <= written, qPrintable(QString::number(drained.size())));
}

void TestQtSerialLibrary::closedPortRefusesIo() {
    char buf[4];
    int timeout = 0;
    QVERIFY(lib->sio_read(1, buf, 4) <= 0);
    QVERIFY(lib->sio_write(1, "x", 1) < 0);
    QVERIFY(lib->sio_getbaud(1) <= 0);
    QVERIFY(lib->sio_close(1) != 0);
    QVERIFY(lib->sio_GetWriteTimeouts(1, timeout) != 0);
    QCOMPARE(lib->sio_open(1), 0);
    QCOMPARE(lib->sio_close(1), 0);
    QVERIFY(lib->sio_read(1, buf, 4) <= 0);
    QVERIFY(lib->sio_DTR(1, 1) != 0);
}

void TestQtSerialLibrary::farSideClosedIsAPortGone() {
    QCOMPARE(lib->sio_open(1), 0);
    QCOMPARE(lib->sio_open(3), 0);
    QVERIFY(lib->LastErrorText(1).isEmpty());
    a->CloseMaster();
    char buf[16];
    int result = 0;
    const QDeadlineTimer deadline(5000);
    while ((result = lib->sio_read(1, buf, sizeof buf)) >= 0 && !deadline.hasExpired())
        QTest::qSleep(2);
    QCOMPARE(result, SerialLibrary::kPortGone);
    QVERIFY(!lib->LastErrorText(1).isEmpty());
    QCOMPARE(lib->sio_write(1, "x", 1), SerialLibrary::kPortGone);
    // The reason outlives the close; the other line is untouched.
    QCOMPARE(lib->sio_close(1), 0);
    QVERIFY(!lib->LastErrorText(1).isEmpty());
    QCOMPARE(lib->sio_write(3, "y", 1), 1);
    QCOMPARE(b->Read(1, 2000), QByteArray("y"));
    QVERIFY(lib->LastErrorText(3).isEmpty());
}

void TestQtSerialLibrary::clearInputLeavesNothingPending() {
    QCOMPARE(lib->sio_open(1), 0);
    char buf[1024];
    a->Write("seen");
    QCOMPARE(ReadUntil(*lib, 1, 1, 1), QByteArray("s"));
    // Part in Qt's buffer, the rest still with the system.
    a->Write(QByteArray(3000, 'x'));
    QTest::qWait(50);
    QVERIFY(lib->sio_read(1, buf, 10) > 0);
    const int dropped = lib->ClearInput(1);
    QVERIFY2(dropped >= 0, qPrintable(lib->LastErrorText(1)));
    QTest::qWait(50);
    QCOMPARE(lib->sio_read(1, buf, sizeof buf), 0);
    a->Write("next");
    QCOMPARE(ReadUntil(*lib, 1, 4), QByteArray("next"));
    QVERIFY(lib->ClearInput(2) < 0); // nothing mapped
}

void TestQtSerialLibrary::newsOfAPortComesFromTheEventLoop() {
    QSignalSpy news(lib.get(), &SerialLibrary::ReadyRead);
    QCOMPARE(lib->sio_open(1), 0);
    QCOMPARE(lib->sio_open(3), 0);
    a->Write("ab");
    QTRY_VERIFY_WITH_TIMEOUT(!news.isEmpty(), 5000);
    QCOMPARE(news.first().first().toInt(), 1);
    QCOMPARE(ReadUntil(*lib, 1, 2), QByteArray("ab"));
    // Neither reads that find nothing nor an idle line bring news.
    char buf[16];
    QCOMPARE(lib->sio_read(1, buf, sizeof buf), 0);
    QTest::qWait(50);
    news.clear();
    QCOMPARE(lib->sio_read(1, buf, sizeof buf), 0);
    QTest::qWait(150);
    QCOMPARE(news.count(), 0);

    // A hang-up, which QSerialPort keeps to itself, is news too.
    a->CloseMaster();
    QTRY_VERIFY_WITH_TIMEOUT(!news.isEmpty(), 5000);
    QCOMPARE(news.first().first().toInt(), 1);
    QCOMPARE(lib->sio_read(1, buf, sizeof buf), SerialLibrary::kPortGone);
    QCOMPARE(lib->sio_close(1), 0);
    QTest::qWait(50);
    news.clear();
    QTest::qWait(100);
    QCOMPARE(news.count(), 0);
}

void TestQtSerialLibrary::symlinkIsFollowedAnewAtEachOpen() {
    QTemporaryDir dir;
    const QString link = dir.filePath("module");
    QVERIFY(QFile::link(a->SlavePath(), link));
    QtSerialLibrary viaLink(PortMap({link}));
    QCOMPARE(viaLink.DevicePath(1), link);
    QCOMPARE(viaLink.sio_open(1), 0);
    QCOMPARE(viaLink.sio_write(1, "one", 3), 3);
    QCOMPARE(a->Read(3, 2000), QByteArray("one"));
    QCOMPARE(viaLink.sio_close(1), 0);

    QVERIFY(QFile::remove(link));
    QVERIFY(QFile::link(b->SlavePath(), link));
    QCOMPARE(viaLink.sio_open(1), 0);
    QCOMPARE(viaLink.sio_write(1, "two", 3), 3);
    QCOMPARE(b->Read(3, 2000), QByteArray("two"));
}

QTEST_GUILESS_MAIN(TestQtSerialLibrary)
#include "tst_QtSerialLibrary.moc"
