// What this user may not write or open. A serial device: the window says so
// once in the traffic monitor, with what to do, and does not list the port.
// A settings folder: "打开" still opens, and the monitor says where the
// choice could not be saved.
#include "FakeSerialLibrary.h"
#include "MessageRecorder.h"
#include "PtyPair.h"
#include "QtSerialLibrary.h"
#include "TickCounter.h"
#include "cComm.h"
#include "frmMain.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

class TestPortPermission : public QObject {
    Q_OBJECT
private slots:
    void deniedDeviceIsNamedOnceAndNotListed() {
        QVERIFY2(::geteuid() != 0, "must run as an ordinary user");
        PtyPair denied, allowed;
        QVERIFY(::chmod(QFile::encodeName(denied.SlavePath()).constData(), 0) == 0);
        const MessageRecorder messages;

        QtSerialLibrary library(PortMap({denied.SlavePath(), allowed.SlavePath()}));
        frmMain window(library, DefaultTickCounter());
        auto* ports = window.findChild<QComboBox*>("ComboPort");
        auto* monitor = window.findChild<QPlainTextEdit*>("txtMonitor");
        QCOMPARE(ports->count(), 1);
        QCOMPARE(ports->itemText(0), QString("COM2"));
        const QString hint = QStringLiteral("无权打开串口 %1: 请将当前用户加入 dialout 组"
                                            "(sudo usermod -aG dialout $USER), 然后注销并重新登录")
                                 .arg(denied.SlavePath());
        QCOMPARE(monitor->toPlainText().count(hint), 1);

        // Looking again (the list opening) does not repeat it.
        ports->showPopup();
        ports->hidePopup();
        QCOMPARE(ports->count(), 1);
        QCOMPARE(monitor->toPlainText().count(hint), 1);
        QVERIFY(messages.isEmpty());
    }

    void readOnlySettingsFolderStillOpensAndSaysWhere() {
        QVERIFY2(::geteuid() != 0, "must run as an ordinary user");
        QTemporaryDir config;
        const QString folder = config.filePath(QStringLiteral("qx57"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
        // Where XDG_CONFIG_HOME would point; QSettings has read that already.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
        FakeSerialLibrary library;
        library.openable = {1};
        const MessageRecorder messages;

        frmMain window(library, DefaultTickCounter());
        QTest::mouseClick(window.findChild<QPushButton*>("cmdOpenPort"), Qt::LeftButton);
        QVERIFY(window.oComm()->PortOpen());
        const QString text = window.findChild<QPlainTextEdit*>("txtMonitor")->toPlainText();
        QCOMPARE(text.count(QStringLiteral("无法保存串口设置: ") + folder + "/qx57.ini"), 1);
        QVERIFY(messages.isEmpty());
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    }
};

// Root may open any device whatever its mode: the check needs an ordinary
// user. Run as root (as the suite is in CI), the test forks and the child
// becomes nobody before anything else starts; the parent passes its result on.
// Forking rather than re-running the binary keeps it working from a build
// folder that nobody may not enter.
bool BecomeNobody(int& childStatus) {
    if (::geteuid() != 0)
        return true;
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) {
        std::fprintf(stderr, "no user nobody to run as\n");
        childStatus = 1;
        return false;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
            ::setuid(nobody->pw_uid) != 0) {
            std::perror("dropping to nobody");
            ::_exit(1);
        }
        // A change of user makes the process undumpable, which would keep
        // LeakSanitizer from inspecting it at exit under the sanitizer build.
        ::prctl(PR_SET_DUMPABLE, 1);
        return true;
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
        childStatus = 1;
        return false;
    }
    childStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    return false;
}

int main(int argc, char* argv[]) {
    int childStatus = 0;
    if (!BecomeNobody(childStatus))
        return childStatus;
    QApplication app(argc, argv);
    TestPortPermission test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_PortPermission.moc"
