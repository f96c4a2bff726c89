// ShellOpen's hand-off to the desktop: the address or document reaches the
// handler registered for its scheme. Handlers registered here stand in for the
// browser and the file manager, so nothing opens.

#include "ModOpenFile.h"

#include <QDesktopServices>
#include <QDir>
#include <QtTest>

class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void Open(const QUrl& url) { opened.append(url); }
};

class ModOpenFileTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void handsTargetToDesktop_data();
    void handsTargetToDesktop();
    void hookTakesCallInsteadOfDesktop();

private:
    UrlRecorder recorder_;
};

void ModOpenFileTest::init() {
    recorder_.opened.clear();
    for (const char* scheme : {"http", "https", "file"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder_, "Open");
}

void ModOpenFileTest::cleanup() {
    SetShellOpenHook({});
    for (const char* scheme : {"http", "https", "file"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void ModOpenFileTest::handsTargetToDesktop_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QUrl>("expected");
    QTest::newRow("web address") << QStringLiteral("http://www.korvane.example/") << QString()
                                 << QUrl(QStringLiteral("http://www.korvane.example/"));
    QTest::newRow("address ignores directory")
        << QStringLiteral("https://www.korvane.example/qx57") << QStringLiteral("/tmp")
        << QUrl(QStringLiteral("https://www.korvane.example/qx57"));
    // A full path on this system: /opt/qx57/doc, or C:/opt/qx57/doc on Windows.
    const QString doc = QDir::rootPath() + QStringLiteral("opt/qx57/doc");
    QTest::newRow("document in directory")
        << QStringLiteral("manual.pdf") << doc
        << QUrl::fromLocalFile(doc + QStringLiteral("/manual.pdf"));
    QTest::newRow("document by full path")
        << doc + QStringLiteral("/manual.pdf") << QString()
        << QUrl::fromLocalFile(doc + QStringLiteral("/manual.pdf"));
}

void ModOpenFileTest::handsTargetToDesktop() {
    QFETCH(QString, target);
    QFETCH(QString, directory);
    QFETCH(QUrl, expected);
    ShellOpen(target, directory, 4);
    QCOMPARE(recorder_.opened, QList<QUrl>{expected});
}

void ModOpenFileTest::hookTakesCallInsteadOfDesktop() {
    QStringList calls;
    SetShellOpenHook([&calls](const QString& target, const QString& directory, int show) {
        calls.append(QStringLiteral("%1|%2|%3").arg(target, directory).arg(show));
    });
    ShellOpen(QStringLiteral("http://www.korvane.example/"), QString(), 4);
    QCOMPARE(calls, QStringList{QStringLiteral("http://www.korvane.example/||4")});
    QVERIFY(recorder_.opened.isEmpty());

    SetShellOpenHook({});
    ShellOpen(QStringLiteral("http://www.korvane.example/"), QString(), 4);
    QCOMPARE(recorder_.opened.size(), 1);
}

QTEST_MAIN(ModOpenFileTest)
#include "tst_ModOpenFile.moc"
