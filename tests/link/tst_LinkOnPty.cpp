// The port object on the real serial layer, attached to pseudo-terminals the
// way the tool is: through QX57_PORTS and the process's default library.
#include "PtyPair.h"
#include "QtSerialLibrary.h"
#include "TestBytes.h"
#include "TickCounter.h"
#include "UiTimer.h"
#include "cComm.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <termios.h>

class TestLinkOnPty : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void comPortListFollowsTheMap();
    void comPortListNeverGoesAbove100();
    void frameGoesOutByteForByte();
    void burstsSplitOnSilence();
    void hangUpIsNoticedOnAnIdlePort();

private:
    PtyPair com1, com4;
    QTemporaryDir dir;
    std::unique_ptr<QtSerialLibrary> library;
};

void TestLinkOnPty::initTestCase() {
    QVERIFY(com1.IsValid() && com4.IsValid());
    // COM2 has no entry; COM3 names a device that does not exist.
    const QString ports =
        QStringList{com1.SlavePath(), "", dir.filePath("unplugged"), com4.SlavePath()}.join(',');
    qputenv("QX57_PORTS", ports.toLocal8Bit());
    // Built as the tool builds its own, from the environment.
    library = std::make_unique<QtSerialLibrary>(PortSource::FromEnvironment());
}

void TestLinkOnPty::comPortListFollowsTheMap() {
    UiTimer timer;
    cComm comm(*library);
    comm.InitObject(&timer);
    std::vector<std::int32_t> list;
    QCOMPARE(comm.GetComPortList(list), 2);
    std::vector<std::int32_t> expected(100, 0);
    expected[0] = 1;
    expected[1] = 4;
    QCOMPARE(list, expected);
    QCOMPARE(comm.DevicePath(4), com4.SlavePath());
    QCOMPARE(comm.DevicePath(2), QString());
    // The listing left every port free.
    QCOMPARE(comm.OpenComm(4, 9600), 0);
}

void TestLinkOnPty::comPortListNeverGoesAbove100() {
    QStringList paths;
    for (int n = 1; n <= 100; ++n)
        paths << QString();
    paths << com1.SlavePath(); // COM101
    QtSerialLibrary library{PortMap(paths)};
    cComm comm(library);
    std::vector<std::int32_t> list;
    QCOMPARE(comm.GetComPortList(list), 0);
    QCOMPARE(list, std::vector<std::int32_t>(100, 0));
}

void TestLinkOnPty::frameGoesOutByteForByte() {
    UiTimer timer;
    cComm comm(*library);
    comm.InitObject(&timer);
    QCOMPARE(comm.OpenComm(1, 9600), 0);
    QVERIFY(!timer.Enabled()); // nothing has arrived: nothing ticks
    termios line{};
    tcgetattr(com1.MasterFd(), &line);
    QCOMPARE(cfgetospeed(&line), speed_t(B9600));

    const ByteArray frame = {0x00, 0x03, 0x00, 0x28, 0x00, 0x01, 0x05, 0xD3};
    comm.SendData(frame);
    QCOMPARE(ToBytes(com1.Read(8, 5000)), frame);
    QCOMPARE(com1.Read(1, 100), QByteArray()); // nothing more

    comm.CloseComm();
    QCOMPARE(comm.OpenComm(1, 19200), 0); // the device was released by the close
}

void TestLinkOnPty::burstsSplitOnSilence() {
    UiTimer timer;
    cComm comm(*library);
    comm.InitObject(&timer);
    std::vector<ByteArray> bursts;
    // Fetch on OnComm as the window does, so each burst is seen as it ends.
    connect(&comm, &cComm::OnComm, this, [&] { bursts.push_back(comm.GetData()); });
    QCOMPARE(comm.OpenComm(1, 9600), 0);

    com1.Write(QByteArray("\x00\x03\x0A", 3));
    QTest::qWait(60); // well inside the 100 ms that end a burst
    com1.Write(QByteArray("\x00\xFA\xF8\x00", 4));
    QElapsedTimer silence;
    silence.start();
    QTRY_COMPARE_WITH_TIMEOUT(bursts.size(), std::size_t(1), 5000);
    QCOMPARE(bursts[0], (ByteArray{0x00, 0x03, 0x0A, 0x00, 0xFA, 0xF8, 0x00}));
    QVERIFY(!timer.Enabled());

    QTest::qWait(static_cast<int>(std::max<qint64>(0, 200 - silence.elapsed())));
    QCOMPARE(bursts.size(), std::size_t(1));
    com1.Write(QByteArray("\xD6\x66", 2));
    QTRY_COMPARE_WITH_TIMEOUT(bursts.size(), std::size_t(2), 5000);
    QCOMPARE(bursts[1], (ByteArray{0xD6, 0x66}));
}

// The other side hangs up while the port is idle: nothing is read or
// written, and still the port object notices and closes the port.
void TestLinkOnPty::hangUpIsNoticedOnAnIdlePort() {
    PtyPair line;
    QVERIFY(line.IsValid());
    QtSerialLibrary lib{PortMap(QStringList{line.SlavePath()})};
    UiTimer timer;
    cComm comm(lib);
    comm.InitObject(&timer);
    QSignalSpy lost(&comm, &cComm::OnPortGone);
    QCOMPARE(comm.OpenComm(1, 9600), 0);
    QTest::qWait(50);
    QCOMPARE(lost.count(), 0);

    line.CloseMaster();
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 5000);
    QVERIFY(!comm.PortOpen());
    QVERIFY(!lib.LastErrorText(1).isEmpty());
    QTest::qWait(50);
    QCOMPARE(lost.count(), 1);
}

QTEST_GUILESS_MAIN(TestLinkOnPty)
#include "tst_LinkOnPty.moc"
