// A serial device the user may not open: the window says so once in the
// traffic monitor, with what to do, and does not list the port.
#include "MessageRecorder.h"
#include "PtyPair.h"
#include "QtSerialLibrary.h"
#include "TickCounter.h"
#include "frmMain.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QtTest>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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
};

int main(int argc, char* argv[]) {
    // Root may open any device whatever its mode: the check needs an
    // ordinary user, so the suite's root drops to nobody for it.
    if (::geteuid() == 0) {
        std::vector<char*> args{const_cast<char*>("setpriv"), const_cast<char*>("--reuid=nobody"),
                                const_cast<char*>("--regid=nogroup"),
                                const_cast<char*>("--clear-groups")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execvp("setpriv", args.data());
        std::perror("setpriv");
        return 1;
    }
    QApplication app(argc, argv);
    TestPortPermission test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_PortPermission.moc"
