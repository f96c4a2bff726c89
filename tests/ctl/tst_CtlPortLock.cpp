// Two programs on one device by two names. The one that comes second, here
// qx57ctl, is told the port is busy (exit status 4) and has not so much as
// opened the device; the holder's line and exchange go on as it set them.
#include "CtlRun.h"
#include "DeviceLock.h"
#include "PtyPair.h"
#include "QtSerialLibrary.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Opens of a device, as the system reports them without touching it.
class OpenWatch {
public:
    explicit OpenWatch(const QString& device) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0 &&
            ::inotify_add_watch(fd_, QFile::encodeName(device).constData(), IN_OPEN) < 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~OpenWatch() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool IsValid() const { return fd_ >= 0; }
    int Opens() const {
        int opens = 0;
        alignas(inotify_event) char events[4096];
        ssize_t n = 0;
        while ((n = ::read(fd_, events, sizeof events)) > 0) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                opens += (event->mask & IN_OPEN) != 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return opens;
    }

private:
    int fd_;
};

// The line as the device's own settings hold it, read through the far side.
QByteArray LineOf(const PtyPair& pty) {
    termios tio{};
    ::tcgetattr(pty.MasterFd(), &tio);
    return QByteArray(reinterpret_cast<const char*>(&tio), sizeof tio);
}

QByteArray ReadUntil(SerialLibrary& library, int want) {
    QByteArray got;
    char buf[64];
    const QDeadlineTimer deadline(5000);
    while (got.size() < want && !deadline.hasExpired()) {
        const int n = library.sio_read(1, buf, sizeof buf);
        if (n > 0)
            got.append(buf, n);
        else
            QTest::qSleep(2);
    }
    return got;
}

} // namespace

class TestCtlPortLock : public QObject {
    Q_OBJECT
private slots:
    void secondByAnotherNameIsBusyAndTouchesNothing_data();
    void secondByAnotherNameIsBusyAndTouchesNothing();
};

void TestCtlPortLock::secondByAnotherNameIsBusyAndTouchesNothing_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("a link, then its target") << "module"
                                             << "target";
    QTest::newRow("the target, then a link") << "target"
                                             << "module";
    QTest::newRow("two links") << "module"
                               << "other";
    QTest::newRow("by-id through a link, then the link") << "by-id"
                                                         << "module";
}

void TestCtlPortLock::secondByAnotherNameIsBusyAndTouchesNothing() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    PtyPair pty;
    QVERIFY(pty.IsValid());
    QTemporaryDir dir;
    const auto path = [&](const QString& name) {
        return name == "target" ? pty.SlavePath() : dir.filePath(name);
    };
    QVERIFY(QFile::link(pty.SlavePath(), path("module")));
    QVERIFY(QFile::link(pty.SlavePath(), path("other")));
    QVERIFY(QFile::link(path("module"), path("by-id")));

    const OpenWatch watch(pty.SlavePath());
    QVERIFY(watch.IsValid());
    const QString busy = QStringLiteral("串口 %1 已被其他程序占用 (PID %2)")
                             .arg(path(second))
                             .arg(QCoreApplication::applicationPid());
    const auto tryToRead = [&] { return RunCtl({"--port", path(second), "read", "ch1"}); };

    // The first program has taken the port's lock and is about to open the
    // device: the moment two programs that start together meet.
    {
        const DeviceLock lock(qEnvironmentVariable("QX57_LOCK_DIR"), path(first));
        QCOMPARE(lock.Outcome(), DeviceLock::State::Ours);
        const CtlRun run = tryToRead();
        QCOMPARE(run.exit, 4);
        QCOMPARE(run.err, QStringList{busy});
        QCOMPARE(watch.Opens(), 0);
    }

    // It has the port open and has not set its line yet: a second program
    // that opened the device and put back what it found there would undo
    // the settings made meanwhile.
    QtSerialLibrary holder(PortMap({path(first)}));
    QCOMPARE(holder.sio_open(1), 0);
    QVERIFY(watch.Opens() > 0); // its own
    const QByteArray line = LineOf(pty);
    CtlRun run = tryToRead();
    QCOMPARE(run.exit, 4);
    QCOMPARE(run.err, QStringList{busy});
    QCOMPARE(watch.Opens(), 0);
    QVERIFY(LineOf(pty) == line);

    // The holder's exchange goes on at the rate it sets.
    QCOMPARE(holder.sio_ioctl(1, 13, 3), 0); // 19200 8N1
    const QByteArray request("\x00\x03\x00\x28\x00\x01\x05\xD3", 8);
    QCOMPARE(holder.sio_write(1, request.constData(), 8), 8);
    QCOMPARE(pty.Read(8, 2000), request);
    const QByteArray answer("\x00\x03\x02\x00\xFD\x04\x35", 7);
    pty.Write(answer);
    QCOMPARE(ReadUntil(holder, 7), answer);
    QCOMPARE(holder.sio_getbaud(1), 19200);

    // Once it lets go, the second name opens the port: nobody answers there.
    QCOMPARE(holder.sio_close(1), 0);
    run = tryToRead();
    QCOMPARE(run.exit, 3);
    QVERIFY(watch.Opens() > 0);
}

QTEST_GUILESS_MAIN(TestCtlPortLock)
#include "tst_CtlPortLock.moc"
