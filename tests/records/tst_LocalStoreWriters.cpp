// Two benches storing into one record file at the same moment, as the
// window and qx57ctl do on one PC: every record arrives, none twice.
#include "RecordStore.h"
#include "Writers.h"

#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

class TestLocalStoreWriters : public QObject {
    Q_OBJECT
private slots:
    void twoWritersAtOnceLoseNothing() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("qx57/records.sqlite"));
        const int count = 150;
        QString why;
        QVERIFY2(RunWritersAtOnce({QStringLiteral("A"), QStringLiteral("B")}, count, file, {}, why),
                 qPrintable(why));

        const ListResult list = RecordStore(file).List();
        QVERIFY2(list.ok, qPrintable(list.message));
        QSet<QString> tags;
        for (const RecordSummary& record : list.records)
            tags << record.tag;
        // Each record once: as many as were stored, each tag once.
        QCOMPARE(list.records.size(), std::size_t(2 * count));
        QCOMPARE(tags.size(), 2 * count);
        for (int i = 0; i < count; ++i)
            QVERIFY(tags.contains(QStringLiteral("A-%1").arg(i)) &&
                    tags.contains(QStringLiteral("B-%1").arg(i)));
    }
};

QTEST_GUILESS_MAIN(TestLocalStoreWriters)
#include "tst_LocalStoreWriters.moc"
