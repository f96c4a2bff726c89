// Why a file was not written, as every writer of the tool says it: in
// Chinese, naming what stands in the way, on real folders and disks (a
// small tmpfs made read-only or filled up where the machine allows it).
#include "FileProblem.h"
#include "SaveWhole.h"
#include "SmallDisk.h"
#include "TestFiles.h"

#include <QDir>
#include <QIODevice>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

namespace {

// Writes `bytes` whole to `path`; "" or why not.
QString Save(const QString& path, const QByteArray& bytes) {
    return SaveWhole(path, [&](QIODevice& out) { return out.write(bytes) == bytes.size(); });
}

} // namespace

class TestFileProblem : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    void whatStandsInTheWayIsNamed_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("says");
        const QString nowhere = dir_.filePath(QStringLiteral("nowhere"));
        QTest::newRow("no such folder")
            << nowhere + QStringLiteral("/x.pdf")
            << QStringLiteral("文件夹 %1 不存在").arg(QDir::toNativeSeparators(nowhere));
        QTest::newRow("a folder") << dir_.path() << QStringLiteral("这是一个文件夹, 不是文件");
        const QString blocked = UnwritablePath(dir_, QStringLiteral("x.csv"));
        QTest::newRow("a file on the path")
            << blocked
            << QStringLiteral("%1 不是文件夹: 路径中的 %2 是一个文件")
                   .arg(QDir::toNativeSeparators(QFileInfo(blocked).absolutePath()),
                        QDir::toNativeSeparators(QFileInfo(blocked).absolutePath()));
    }
    void whatStandsInTheWayIsNamed() {
        QFETCH(QString, path);
        QFETCH(QString, says);
        QCOMPARE(Save(path, "x"), says);
        QVERIFY(!QFileInfo(path).isFile());
    }

    // A disk made read-only, and one that fills up while the file is being
    // written: said as such, with the folder, and nothing is left behind.
    void aDiskThatTakesNoMoreIsNamed_data() {
        QTest::addColumn<bool>("full");
        QTest::newRow("read-only") << false;
        QTest::newRow("full") << true;
    }
    void aDiskThatTakesNoMoreIsNamed() {
        QFETCH(bool, full);
        SmallDisk disk(4 << 20);
        if (!disk.Mounted())
            QSKIP(qPrintable(disk.Why()));
        if (!full)
            QVERIFY(disk.MakeReadOnly());
        const QString path = disk.Path() + QStringLiteral("/报告.pdf");
        // More than the disk holds.
        const QString why = Save(path, QByteArray(8 << 20, 'x'));
        QCOMPARE(why,
                 full ? QStringLiteral("磁盘已满 (文件夹 %1 所在的磁盘没有空间)").arg(disk.Path())
                      : QStringLiteral("文件夹 %1 在只读的磁盘上").arg(disk.Path()));
        QCOMPARE(QDir(disk.Path()).entryList(QDir::Files), QStringList());
    }

    void theSystemsErrorsInTheToolsWords() {
        QCOMPARE(FileProblem::SystemErrorText(ENOSPC), QStringLiteral("磁盘已满"));
        QCOMPARE(FileProblem::SystemErrorText(EROFS), QStringLiteral("磁盘只读"));
        QCOMPARE(FileProblem::SystemErrorText(EACCES), QStringLiteral("没有写入权限"));
        QCOMPARE(FileProblem::NotWrittenLine(QStringLiteral("报告"), QStringLiteral("/x/y.pdf"),
                                             QStringLiteral("磁盘已满")),
                 QStringLiteral("报告未写入 %1: 磁盘已满")
                     .arg(QDir::toNativeSeparators(QStringLiteral("/x/y.pdf"))));
    }
};

QTEST_GUILESS_MAIN(TestFileProblem)
#include "tst_FileProblem.moc"
