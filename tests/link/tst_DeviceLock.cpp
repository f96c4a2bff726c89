// The lock keyed on the device number, contended for by processes that reach
// one device by different names at the same instant. The contenders are this
// program run again (--contend), each on a name of its own.
#include "DeviceLock.h"
#include "PtyPair.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// A device reached by four names: itself, a link to it, a second link, and a
// link to the link, as /dev/serial/by-id leads to ttyUSB0. The lock folder
// holds nothing else.
struct Names {
    PtyPair pty;
    QTemporaryDir links;
    QTemporaryDir locks;
    QStringList all;

    Names() {
        const QString link = links.filePath("module");
        QFile::link(pty.SlavePath(), link);
        QFile::link(pty.SlavePath(), links.filePath("other"));
        QFile::link(link, links.filePath("by-id"));
        all = QStringList{pty.SlavePath(), link, links.filePath("other"), links.filePath("by-id")};
    }
};

// The contender's side. It says "ready", waits for the end of its input (the
// barrier all of them leave together), then, given no count, tries the lock
// once, says "<state> <holder> <pid>" and holds what it got until it is
// killed, as a program that dies without letting go; given a count, takes
// and lets go that many times and says "<times taken> <times it found
// another holder inside>".
int Contend(const QString& folder, const QString& name, int times) {
    std::printf("ready\n");
    std::fflush(stdout);
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    if (times == 0) {
        const DeviceLock lock(folder, name);
        std::printf("%d %lld %lld\n", static_cast<int>(lock.Outcome()),
                    static_cast<long long>(lock.Holder()), static_cast<long long>(::getpid()));
        std::fflush(stdout);
        for (;;)
            ::pause();
    }
    // Only a holder makes the marker, and makes it new: finding it there
    // means two hold the lock at once.
    const QByteArray inside = QFile::encodeName(folder + "/inside");
    int taken = 0;
    int overlaps = 0;
    for (int i = 0; i < times; ++i) {
        DeviceLock lock(folder, name);
        if (lock.Outcome() != DeviceLock::State::Ours)
            continue;
        ++taken;
        const int marker = ::open(inside.constData(), O_CREAT | O_EXCL | O_WRONLY, 0600);
        if (marker < 0) {
            ++overlaps;
            continue;
        }
        ::usleep(50);
        ::unlink(inside.constData());
        ::close(marker);
    }
    std::printf("%d %d\n", taken, overlaps);
    return 0;
}

// Contenders started together, one per name, and let go at once.
class Contenders {
public:
    Contenders(const QString& folder, const QStringList& names, int times) {
        for (const QString& name : names) {
            auto& process = processes_.emplace_back(std::make_unique<QProcess>());
            process->start(QCoreApplication::applicationFilePath(),
                           {"--contend", folder, name, QString::number(times)});
        }
        for (auto& process : processes_)
            if (!ReadLine(*process).startsWith("ready"))
                return;
        for (auto& process : processes_)
            process->closeWriteChannel();
        ready_ = true;
    }
    ~Contenders() {
        for (auto& process : processes_) {
            process->kill();
            process->waitForFinished();
        }
    }
    Contenders(const Contenders&) = delete;
    Contenders& operator=(const Contenders&) = delete;

    bool Ready() const { return ready_; }
    // Each contender's report, as numbers.
    QList<QList<qint64>> Reports() {
        QList<QList<qint64>> reports;
        for (auto& process : processes_) {
            QList<qint64> numbers;
            for (const QByteArray& word : ReadLine(*process).simplified().split(' '))
                numbers << word.toLongLong();
            reports << numbers;
        }
        return reports;
    }

private:
    static QByteArray ReadLine(QProcess& process) {
        while (!process.canReadLine() && process.waitForReadyRead(10000)) {
        }
        return process.readLine();
    }

    std::vector<std::unique_ptr<QProcess>> processes_;
    bool ready_ = false;
};

} // namespace

class TestDeviceLock : public QObject {
    Q_OBJECT
private slots:
    void oneOfManyNamesAtOnceHoldsIt();
    void holdersNeverOverlapWhileTheyComeAndGo();
    void whatIsNoDeviceHasNoLock();
};

void TestDeviceLock::oneOfManyNamesAtOnceHoldsIt() {
    Names names;
    QVERIFY(names.pty.IsValid());
    const QString folder = names.locks.path();
    // Each round's holder is killed holding it: the next round finds its
    // file, and no flock on it.
    for (int round = 0; round < 5; ++round) {
        Contenders contenders(folder, names.all + names.all, 0);
        QVERIFY(contenders.Ready());
        const QList<QList<qint64>> reports = contenders.Reports();
        QList<qint64> holders;
        for (const QList<qint64>& report : reports) {
            QCOMPARE(report.size(), 3);
            if (report[0] == static_cast<int>(DeviceLock::State::Ours))
                holders << report[2];
        }
        QCOMPARE(holders.size(), 1);
        for (const QList<qint64>& report : reports) {
            if (report[2] == holders[0])
                continue;
            QCOMPARE(report[0], static_cast<int>(DeviceLock::State::Held));
            QCOMPARE(report[1], holders[0]);
        }
    }
    DeviceLock lock(folder, names.all.last());
    QCOMPARE(lock.Outcome(), DeviceLock::State::Ours);
    QVERIFY(QFile::exists(lock.Path()));
    lock.Release();
    QVERIFY(!QFile::exists(lock.Path()));
    QCOMPARE(DeviceLock(folder, names.all[1]).Outcome(), DeviceLock::State::Ours);
}

void TestDeviceLock::holdersNeverOverlapWhileTheyComeAndGo() {
    Names names;
    QVERIFY(names.pty.IsValid());
    // A lock file removed by one holder as another opens it must not let
    // two in.
    Contenders contenders(names.locks.path(), names.all, 300);
    QVERIFY(contenders.Ready());
    qint64 taken = 0;
    for (const QList<qint64>& report : contenders.Reports()) {
        QCOMPARE(report.size(), 2);
        QCOMPARE(report[1], 0);
        taken += report[0];
    }
    QVERIFY(taken > 0);
    QCOMPARE(QDir(names.locks.path()).entryList(QDir::Files | QDir::System), QStringList());
}

void TestDeviceLock::whatIsNoDeviceHasNoLock() {
    QTemporaryDir dir;
    const QString file = dir.filePath("plain");
    QVERIFY(QFile(file).open(QIODevice::WriteOnly));
    for (const QString& path : {file, dir.filePath("missing")})
        QCOMPARE(DeviceLock(dir.path(), path).Outcome(), DeviceLock::State::None);
    // A folder it may not write in: the port is not kept shut for that.
    PtyPair pty;
    QCOMPARE(DeviceLock(dir.filePath("no-such-folder"), pty.SlavePath()).Outcome(),
             DeviceLock::State::None);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"plain"});
}

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--contend") == 0)
        return Contend(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                       std::atoi(argv[4]));
    QCoreApplication app(argc, argv);
    TestDeviceLock test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_DeviceLock.moc"
