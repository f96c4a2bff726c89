// UUCP lock files, lockdev's file for the device number and flock(2) on the
// device (the ways terminal programs lock): a port whose lock a live program
// holds is busy and named, in the serial layer, on the port list, at "打开"
// and in the search; a stale lock is taken over; ours lasts as long as the
// port is open.
#include "MessageRecorder.h"
#include "PtyPair.h"
#include "QtSerialLibrary.h"
#include "TickCounter.h"
#include "cComm.h"
#include "frmMain.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A process that holds a lock as a terminal program would: alive until the
// test lets go. Given a device, it holds flock(2) on it, as Debian's picocom
// does, and the constructor returns once it does.
class LockHolder {
public:
    explicit LockHolder(const QString& flockDevice = {}) {
        const QByteArray device = QFile::encodeName(flockDevice);
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = device.isEmpty() ? -1 : ::open(device.constData(), O_RDWR | O_NOCTTY);
            if (fd >= 0)
                ::flock(fd, LOCK_EX);
            [[maybe_unused]] const ssize_t told = ::write(ready[1], "k", 1);
            for (;;)
                ::pause();
        }
        char byte = 0;
        [[maybe_unused]] const ssize_t heard = ::read(ready[0], &byte, 1);
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~LockHolder() { End(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    qint64 Pid() const { return pid_; }
    // The program ends without removing its lock: the lock is stale now.
    void End() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

QByteArray AsciiLock(qint64 pid) {
    return QByteArray::number(pid).rightJustified(10, ' ') + '\n';
}

QByteArray BinaryLock(qint64 pid) {
    const int value = static_cast<int>(pid);
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

// QSerialPort's own lock: PID, program, host, each on a line.
QByteArray QtLock(qint64 pid) {
    return QByteArray::number(pid) + "\nqx57\nbench\n";
}

QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

bool Put(const QString& path, const QByteArray& contents) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// A device reached through a link, as QX57_PORTS names the virtual module,
// and a private lock folder.
struct Line {
    PtyPair pty;
    QTemporaryDir dir;
    QString device = dir.filePath(QStringLiteral("module"));
    QString lockFolder = dir.filePath(QStringLiteral("lock"));

    Line() {
        QDir().mkpath(lockFolder);
        QFile::link(pty.SlavePath(), device);
    }
    // The lock under the device's own name, or under the name of the pty it
    // links to, which another program may have opened directly.
    QString LockPath(bool underTarget = false) const {
        return lockFolder + QStringLiteral("/LCK..") +
               QFileInfo(underTarget ? pty.SlavePath() : device).fileName();
    }
    // The lock keyed on the device number, in lockdev's layout: the major
    // of the file system holding the node, then the device's major and minor.
    QString DeviceLockPath() const {
        struct stat node {};
        ::stat(QFile::encodeName(pty.SlavePath()).constData(), &node);
        return lockFolder + QString::asprintf("/LK.%03u.%03u.%03u", major(node.st_dev),
                                              major(node.st_rdev), minor(node.st_rdev));
    }
};

} // namespace

class TestPortLock : public QObject {
    Q_OBJECT
private slots:
    void liveHolderMakesThePortBusyUntilItEnds_data();
    void liveHolderMakesThePortBusyUntilItEnds();
    void leftoverLockIsTakenOver_data();
    void leftoverLockIsTakenOver();
    void secondLibraryInThisProcessLeavesTheLock();
    void busyPortIsNamedWhenListedOpenedAndSearched();
};

void TestPortLock::liveHolderMakesThePortBusyUntilItEnds_data() {
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("underTarget");
    QTest::newRow("ten ASCII characters") << "ascii" << false;
    QTest::newRow("binary int") << "binary" << false;
    QTest::newRow("QSerialPort's layout") << "qt" << false;
    QTest::newRow("under the link's target") << "ascii" << true;
    QTest::newRow("flock on the device, no file") << "flock" << false;
    QTest::newRow("lockdev's, by device number") << "lockdev" << false;
}

void TestPortLock::liveHolderMakesThePortBusyUntilItEnds() {
    QFETCH(QString, layout);
    QFETCH(bool, underTarget);
    Line line;
    const bool flock = layout == "flock";
    LockHolder holder(flock ? line.device : QString());
    const QByteArray lock = flock                ? QByteArray("(none)")
                            : layout == "binary" ? BinaryLock(holder.Pid())
                            : layout == "qt"     ? QtLock(holder.Pid())
                                                 : AsciiLock(holder.Pid());
    const QString lockPath =
        layout == "lockdev" ? line.DeviceLockPath() : line.LockPath(underTarget);
    QVERIFY(flock || Put(lockPath, lock));
    QtSerialLibrary library(PortMap({line.device}), {line.lockFolder});

    QCOMPARE(library.sio_open(1), SerialLibrary::kPortBusy);
    QCOMPARE(library.HolderPid(1), holder.Pid());
    QCOMPARE(library.sio_write(1, "x", 1), QtSerialLibrary::kBadPort); // not opened
    QCOMPARE(Contents(lockPath), lock);                                // not overwritten

    holder.End();
    QCOMPARE(library.sio_open(1), 0);
    QCOMPARE(library.HolderPid(1), 0);
    // Ours, under both names, so that a program opening either sees it.
    for (const bool target : {false, true})
        QCOMPARE(Contents(line.LockPath(target)), AsciiLock(::getpid()));
    QCOMPARE(library.sio_close(1), 0);
    for (const bool target : {false, true})
        QVERIFY(!QFile::exists(line.LockPath(target)));
}

void TestPortLock::leftoverLockIsTakenOver_data() {
    QTest::addColumn<QByteArray>("lock");
    QTest::newRow("none") << QByteArray();
    // A PID that is ours but no lock we took: left by an earlier run that
    // had the same PID (a container's first process, say).
    QTest::newRow("our own PID") << AsciiLock(::getpid());
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("no PID in it") << QByteArray("minicom\n");
    // Our device lock, left by a crash: no flock holds it, and the PID in it
    // now belongs to another live process (the one running this test).
    QTest::newRow("ours by device number, PID reused")
        << QByteArray(AsciiLock(::getppid()) + "qx57\n");
}

void TestPortLock::leftoverLockIsTakenOver() {
    QFETCH(QByteArray, lock);
    Line line;
    const bool byNumber = lock.endsWith("qx57\n");
    if (!lock.isNull())
        QVERIFY(Put(byNumber ? line.DeviceLockPath() : line.LockPath(), lock));
    QtSerialLibrary library(PortMap({line.device}), {line.lockFolder});
    QCOMPARE(library.sio_open(1), 0);
    QCOMPARE(Contents(line.LockPath()), AsciiLock(::getpid()));
    // Other programs read the PID in it; nothing written on the way is left.
    QVERIFY(QFile::permissions(line.LockPath()) & QFileDevice::ReadOther);
    QCOMPARE(Contents(line.DeviceLockPath()), AsciiLock(::getpid()) + "qx57\n");
    QVERIFY(QFile::permissions(line.DeviceLockPath()) & QFileDevice::ReadOther);
    QStringList names{QFileInfo(line.LockPath()).fileName(),
                      QFileInfo(line.LockPath(true)).fileName(),
                      QFileInfo(line.DeviceLockPath()).fileName()};
    names.sort();
    QCOMPARE(QDir(line.lockFolder).entryList(QDir::Files, QDir::Name), names);
    QCOMPARE(library.sio_close(1), 0);
    QCOMPARE(QDir(line.lockFolder).entryList(QDir::Files), QStringList());

    // Open at the end of the library's life: the lock goes with it.
    {
        QtSerialLibrary ending(PortMap({line.device}), {line.lockFolder});
        QCOMPARE(ending.sio_open(1), 0);
        QVERIFY(QFile::exists(line.LockPath()));
    }
    QVERIFY(!QFile::exists(line.LockPath()));
}

void TestPortLock::secondLibraryInThisProcessLeavesTheLock() {
    Line line;
    QtSerialLibrary first(PortMap({line.device}), {line.lockFolder});
    // By the same name, and by the device the name leads to.
    QtSerialLibrary second(PortMap({line.device, line.pty.SlavePath()}), {line.lockFolder});
    QCOMPARE(first.sio_open(1), 0);
    for (const int port : {1, 2}) {
        const int refused = second.sio_open(port);
        QVERIFY(refused != 0);
        QVERIFY(refused != SerialLibrary::kPortBusy); // no other program to name
    }
    QCOMPARE(Contents(line.LockPath()), AsciiLock(::getpid()));
    QCOMPARE(Contents(line.DeviceLockPath()), AsciiLock(::getpid()) + "qx57\n");
    QCOMPARE(first.sio_close(1), 0);
    QVERIFY(!QFile::exists(line.LockPath()));
    QCOMPARE(second.sio_open(2), 0);
}

void TestPortLock::busyPortIsNamedWhenListedOpenedAndSearched() {
    Line line;
    LockHolder holder;
    QVERIFY(Put(line.LockPath(), AsciiLock(holder.Pid())));
    const MessageRecorder messages;
    QtSerialLibrary library(PortMap({line.device}), {line.lockFolder});
    frmMain window(library, DefaultTickCounter());
    auto* ports = window.findChild<QComboBox*>("ComboPort");
    auto* monitor = window.findChild<QPlainTextEdit*>("txtMonitor");
    const QString busy =
        QStringLiteral("串口 %1 已被其他程序占用 (PID %2)").arg(line.device).arg(holder.Pid());
    const auto count = [&] { return monitor->toPlainText().count(busy); };

    // Listed, to be opened once the other program lets go; named once.
    QVERIFY2(messages.isEmpty(), "no \"未发现串口!\" for a port that is only held");
    QCOMPARE(ports->count(), 1);
    QCOMPARE(count(), 1);
    ports->showPopup();
    ports->hidePopup();
    QCOMPARE(count(), 1);

    auto* open = window.findChild<QPushButton*>("cmdOpenPort");
    QTest::mouseClick(open, Qt::LeftButton);
    QVERIFY(!window.oComm()->PortOpen());
    QCOMPARE(count(), 2);

    auto* search = window.findChild<QPushButton*>("Command1");
    QTest::mouseClick(search, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(search->isEnabled(), 30000);
    const QStringList lines = monitor->toPlainText().split(u'\n');
    const qsizetype timeout =
        lines.indexOf(QStringLiteral("完成检测: COM-1, 波特率 = 300, 通讯超时"));
    QVERIFY2(timeout > 0, qPrintable(lines.join(u'|')));
    QCOMPARE(lines.value(timeout + 1), busy);
    QCOMPARE(Contents(line.LockPath()), AsciiLock(holder.Pid()));

    // Once the other program has gone, "打开" takes the port and its lock.
    holder.End();
    QTest::mouseClick(open, Qt::LeftButton);
    QVERIFY(window.oComm()->PortOpen());
    QCOMPARE(Contents(line.LockPath()), AsciiLock(::getpid()));
    QTest::mouseClick(window.findChild<QPushButton*>("cmdClosePort"), Qt::LeftButton);
    QVERIFY(!QFile::exists(line.LockPath()));
}

QTEST_MAIN(TestPortLock)
#include "tst_PortLock.moc"
