// qx57ctl's commissioning records, the real binary against the virtual
// module: what apply stores, `records`, `report`, and a shared store on a
// PostgreSQL server the test starts itself (read back with its own client).
#include "CtlRun.h"
#include "PgCluster.h"
#include "SimProcess.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QStringList kModule{"--no-drift", "--ch1", "25.8", "--ch2", "-3.5", "--module-temp", "31.5"};

// The records `records --json` lists, by tag, newest first.
QStringList Tags(const QStringList& args = {}) {
    QStringList tags;
    for (const QString& line : RunCtl(QStringList{"records", "--json"} + args).out)
        tags << JsonLine(line).value("tag").toString();
    return tags;
}

} // namespace

class TestCtlRecords : public QObject {
    Q_OBJECT

    std::unique_ptr<RecordHome> home_;

private slots:
    void init() { home_ = std::make_unique<RecordHome>(); }
    void cleanup() { home_.reset(); }

    void applyStoresWhatItFoundWroteAndLeft() {
        SimProcess sim(kModule + QStringList{"--type1", "J", "--open-sensor", "2"});
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        QTemporaryDir dir;
        const QString profile = WriteProfile(dir, "[module]\ntype1=J\ntype2=E\noffset1=-0.5\n");
        const CtlRun run = RunCtl({"--port", sim.LinkPath(), "--json", "apply", profile, "--tag",
                                   "TT-101", "--note", "炉 3 东侧"});
        QCOMPARE(run.exit, 0);
        const qint64 id = JsonLine(run.out.value(0)).value("record").toInteger();
        QVERIFY(id > 0);

        const CtlRun list = RunCtl({"records", "--json"});
        QCOMPARE(list.exit, 0);
        QCOMPARE(list.out.size(), 1);
        const QJsonObject record = JsonLine(list.out[0]);
        QCOMPARE(record.value("id").toInteger(), id);
        QCOMPARE(record.value("tag").toString(), "TT-101");
        QCOMPARE(record.value("note").toString(), "炉 3 东侧");
        QCOMPARE(record.value("port").toString(), sim.LinkPath());
        QCOMPARE(record.value("baud").toInt(), 9600);
        QCOMPARE(record.value("station").toInt(), 1);
        QCOMPARE(record.value("ok").toBool(), true);
        const QDateTime time = QDateTime::fromString(record.value("time").toString(), Qt::ISODate);
        QVERIFY(time.isValid());
        QVERIFY(qAbs(time.secsTo(QDateTime::currentDateTime())) < 120);
        // Keyed as `read all --json`: before, as written, after.
        QJsonObject all =
            JsonLine(RunCtl({"--port", sim.LinkPath(), "--json", "read", "all"}).out.value(0));
        // read's range check is no value of the module's: the record keeps it apart.
        all.remove("ch1_range");
        all.remove("ch2_range");
        QCOMPARE(record.value("as_left").toObject(), all);
        const QJsonObject found = record.value("as_found").toObject();
        QCOMPARE(found.keys(), all.keys());
        QCOMPARE(found.value("ch2_type").toString(), "K");
        QCOMPARE(found.value("ch1_offset").toDouble(), 0.0);
        QCOMPARE(record.value("written").toObject(),
                 (QJsonObject{{"ch2_type", "E"}, {"ch1_offset", -0.5}}));
        const QJsonObject readings = record.value("readings").toObject();
        QCOMPARE(readings.keys(), (QStringList{"ch1", "ch2", "module_temp"}));
        QCOMPARE(readings.value("ch1").toDouble(), 25.3);
        QVERIFY(readings.value("ch2").isNull()); // the open sensor

        const CtlRun text = RunCtl({"records"});
        QCOMPARE(text.exit, 0);
        QCOMPARE(text.out.size(), 1);
        QVERIFY2(text.out[0].startsWith(QString::number(id) + "  "), qPrintable(text.out[0]));
        QVERIFY2(text.out[0].endsWith("  TT-101  " + sim.LinkPath() + "  9600  站地址 1  合格"),
                 qPrintable(text.out[0]));
    }

    void recordsAreFoundByTagAndDay() {
        SimProcess sim(kModule);
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        QTemporaryDir dir;
        const QString profile = WriteProfile(dir, "[module]\ntype1=J\n");
        // Taken before the records are made, so that midnight cannot fall between.
        const QDate today = QDate::currentDate();
        for (const char* tag : {"TT-101", "pt-7", "TT-102"})
            QCOMPARE(RunCtl({"--port", sim.LinkPath(), "apply", profile, "--tag", tag}).exit, 0);
        // Nothing stored: asked not to, or a profile refused before the module was asked.
        QCOMPARE(RunCtl({"--port", sim.LinkPath(), "apply", profile, "--no-record"}).exit, 0);
        QCOMPARE(RunCtl({"--port", sim.LinkPath(), "apply",
                         WriteProfile(dir, "[module]\ntype1=X\n"), "--tag", "bad"})
                     .exit,
                 2);
        QCOMPARE(Tags(), (QStringList{"TT-102", "pt-7", "TT-101"}));
        QCOMPARE(Tags({"--tag", "tt-10"}), (QStringList{"TT-102", "TT-101"}));
        QCOMPARE(Tags({"--since", today.toString(Qt::ISODate)}).size(), 3);
        QCOMPARE(Tags({"--since", today.addDays(2).toString(Qt::ISODate)}), QStringList());
        QCOMPARE(RunCtl({"records", "--since", "14.12.2026"}).exit, 2);
    }

    void reportWritesTheWindowsPage() {
        if (QStandardPaths::findExecutable("pdftotext").isEmpty())
            QSKIP("needs pdftotext (poppler-utils)");
        SimProcess sim(kModule);
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        QTemporaryDir dir;
        const CtlRun apply =
            RunCtl({"--port", sim.LinkPath(), "--json", "apply",
                    WriteProfile(dir, "[module]\nstation=9\n"), "--tag", "FT-2207"});
        QCOMPARE(apply.exit, 0);
        const QString id =
            QString::number(JsonLine(apply.out.value(0)).value("record").toInteger());
        const QString pdf = dir.filePath("report.pdf");
        const CtlRun report = RunCtl({"report", id, "--pdf", pdf});
        QCOMPARE(report.exit, 0);
        QProcess text;
        text.start("pdftotext", {pdf, "-"});
        QVERIFY(text.waitForFinished(20000));
        QCOMPARE(text.exitCode(), 0);
        const QString page = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(page.contains("FT-2207"), qPrintable(page));
        QVERIFY2(page.contains("0057"), qPrintable(page)); // the probe's first register

        const CtlRun missing = RunCtl({"report", "99", "--pdf", dir.filePath("none.pdf")});
        QCOMPARE(missing.exit, 5);
        QCOMPARE(missing.err.filter("99").size(), 1);
        QVERIFY(!QFile::exists(dir.filePath("none.pdf")));
        QCOMPARE(RunCtl({"report", id}).exit, 2);
    }

    // A good apply whose record cannot be kept is still done, and says so.
    void aRecordNotStoredIsTold() {
        QFile blocker(home_->Path() + "/qx57");
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        SimProcess sim(kModule);
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        QTemporaryDir dir;
        const CtlRun run =
            RunCtl({"--port", sim.LinkPath(), "apply", WriteProfile(dir, "[module]\ntype2=J\n")});
        QCOMPARE(run.exit, 5);
        QVERIFY(run.out.value(0).endsWith(" OK"));
        QVERIFY2(run.err.value(0).startsWith("记录未保存"), qPrintable(run.Text()));
    }

    // A shared store: the record on the server; when it cannot be reached,
    // kept in the local file and sent with the next store, once.
    void sharedStoreKeepsWhatWaitsAndSendsItOnce() {
        if (PgCluster::ServerPrograms().isEmpty())
            QSKIP("PostgreSQL is not installed (scripts/install-deps installs postgresql)");
        PgCluster server;
        QString why;
        QVERIFY2(server.Create(why), qPrintable(why));
        qputenv("PGPASSWORD", PgCluster::Password().toUtf8());
        qputenv("PGPASSFILE", QFile::encodeName(home_->Path() + "/no-pgpass"));
        const auto onServer = [&] {
            QStringList rows;
            QString failed;
            if (!server.Query("SELECT tag FROM records ORDER BY tag", rows, failed))
                qWarning("%s", qPrintable(failed));
            return rows;
        };

        SimProcess sim(kModule);
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        QTemporaryDir dir;
        const QString profile = WriteProfile(dir, "[module]\ntype1=J\n");
        const QStringList store{"--store", server.Address()};
        const auto apply = [&](const QString& tag) {
            return RunCtl(QStringList{"--port", sim.LinkPath(), "apply", profile, "--tag", tag} +
                          store);
        };
        CtlRun run = apply("SHARED-A");
        QCOMPARE(run.exit, 0);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.Text()));
        QCOMPARE(onServer(), QStringList{"SHARED-A"});
        QCOMPARE(Tags(store), QStringList{"SHARED-A"});

        QVERIFY2(server.Stop(why), qPrintable(why));
        run = apply("SHARED-B");
        QCOMPARE(run.exit, 0); // the record is safe in the local file
        QVERIFY2(run.err.join('\n').contains("下次保存时发送"), qPrintable(run.Text()));
        const CtlRun unreachable = RunCtl(QStringList{"records"} + store);
        QCOMPARE(unreachable.exit, 5);
        QVERIFY(!unreachable.err.isEmpty());
        const CtlRun local = RunCtl({"records"});
        QVERIFY2(local.out.value(0).contains("SHARED-B") && local.out.value(0).endsWith("(待发送)"),
                 qPrintable(local.Text()));

        QVERIFY2(server.Start(why), qPrintable(why));
        run = apply("SHARED-C");
        QCOMPARE(run.exit, 0);
        QCOMPARE(run.err, QStringList{"未改动: 通道1类型=J"}); // nothing about the store
        QCOMPARE(onServer(), (QStringList{"SHARED-A", "SHARED-B", "SHARED-C"}));
        QCOMPARE(Tags(store), (QStringList{"SHARED-C", "SHARED-B", "SHARED-A"}));
        QVERIFY(RunCtl({"records"}).out.filter("待发送").isEmpty());

        // The password never on the command line.
        const QString withPassword = QString(server.Address()).replace("qx57@", "qx57:secret@");
        run = RunCtl({"records", "--store", withPassword});
        QCOMPARE(run.exit, 2);
        QVERIFY(!run.Text().contains("secret"));
    }
};

QTEST_GUILESS_MAIN(TestCtlRecords)
#include "tst_CtlRecords.moc"
