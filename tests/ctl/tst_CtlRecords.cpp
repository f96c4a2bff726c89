// qx57ctl's commissioning records, the real binary against the virtual
// module: what apply stores, `records`, `report`, a record's one identity,
// a folder that cannot be written, and a shared store on a PostgreSQL
// server the test starts itself (read back with its own client), also one
// that stops answering, as a technician meets them.
#include "CtlRun.h"
#include "PgCluster.h"
#include "QuietProxy.h"
#include "SimProcess.h"
#include "SmallDisk.h"
#include "StoppedDiskRows.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <csignal>

namespace {

const QStringList kModule{"--no-drift", "--ch1", "25.8", "--ch2", "-3.5", "--module-temp", "31.5"};

// Lines of stderr that are not the tool's own words, which are Chinese:
// Qt's start-up warnings, a database driver's.
QStringList ForeignLines(const QStringList& err) {
    static const QRegularExpression chinese(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
    QStringList foreign;
    for (const QString& line : err)
        if (!line.contains(chinese))
            foreign << line;
    return foreign;
}

// The identity apply's line names: "... 记录=3f2a9c1e-4b7d OK".
QString RecordNamed(const QString& line) {
    static const QRegularExpression named(QStringLiteral(" 记录=([0-9a-f]{8}-[0-9a-f]{4}) "));
    return named.match(line).captured(1);
}

// Sets an environment variable for the runs of qx57ctl while this lives.
class Environment {
public:
    Environment(const char* name, const QByteArray& value)
        : name_(name), before_(qgetenv(name)), was_(qEnvironmentVariableIsSet(name)) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~Environment() {
        if (was_)
            qputenv(name_, before_);
        else
            qunsetenv(name_);
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

private:
    const char* name_;
    QByteArray before_;
    bool was_;
};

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
        const QString id = JsonLine(run.out.value(0)).value("record").toString();
        QVERIFY2(
            QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}$")).match(id).hasMatch(),
            qPrintable(run.Text()));

        const CtlRun list = RunCtl({"records", "--json"});
        QCOMPARE(list.exit, 0);
        QCOMPARE(list.out.size(), 1);
        const QJsonObject record = JsonLine(list.out[0]);
        QCOMPARE(record.value("id").toString(), id);
        QVERIFY(record.value("uid").toString().startsWith(id));
        QCOMPARE(record.value("waiting").toBool(), false);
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
        QVERIFY2(text.out[0].startsWith(id + "  "), qPrintable(text.out[0]));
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
            RunCtl({"--port", sim.LinkPath(), "apply", WriteProfile(dir, "[module]\nstation=9\n"),
                    "--tag", "FT-2207"});
        QCOMPARE(apply.exit, 0);
        const QString id = RecordNamed(apply.out.value(0));
        QVERIFY2(!id.isEmpty(), qPrintable(apply.Text()));
        const QString pdf = dir.filePath("report.pdf");
        // Where cron or ssh leave no runtime folder, stderr holds nothing
        // but the tool's words: here, none.
        const Environment noRuntime("XDG_RUNTIME_DIR", QByteArray());
        const CtlRun report = RunCtl({"report", id, "--pdf", pdf});
        QCOMPARE(report.exit, 0);
        QCOMPARE(report.err, QStringList());
        QProcess text;
        text.start("pdftotext", {pdf, "-"});
        QVERIFY(text.waitForFinished(20000));
        QCOMPARE(text.exitCode(), 0);
        const QString page = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(page.contains("FT-2207"), qPrintable(page));
        QVERIFY2(page.contains("0057"), qPrintable(page)); // the probe's first register
        QVERIFY2(page.contains("记录标识 " + id), qPrintable(page));

        const CtlRun missing = RunCtl({"report", "00000000", "--pdf", dir.filePath("none.pdf")});
        QCOMPARE(missing.exit, 5);
        QCOMPARE(missing.err, QStringList{"没有标识为 00000000 的记录"});
        QVERIFY(!QFile::exists(dir.filePath("none.pdf")));
        QCOMPARE(RunCtl({"report", id}).exit, 2);
        // A store's number is no identity.
        const CtlRun number = RunCtl({"report", "5", "--pdf", dir.filePath("none.pdf")});
        QCOMPARE(number.exit, 2);
        QVERIFY2(number.err.value(0).contains("至少 8 位"), qPrintable(number.Text()));

        // A file that cannot be written: why, in the tool's words, with the path.
        for (const auto& [path, why] :
             {std::pair{QStringLiteral("/nonexistent/dir/x.pdf"),
                        QStringLiteral("文件夹 /nonexistent/dir 不存在")},
              std::pair{dir.path(), QStringLiteral("这是一个文件夹, 不是文件")}}) {
            const CtlRun refused = RunCtl({"report", id, "--pdf", path});
            QCOMPARE(refused.exit, 5);
            QCOMPARE(refused.err, QStringList{QStringLiteral("报告未写入 %1: %2").arg(path, why)});
        }
    }

    // Reading needs no writing: on a read-only folder or a full disk the
    // records are listed and reported, with a word on which it is; a record
    // that cannot be stored there says the same, naming the folder.
    void aFolderThatCannotBeWrittenIsStillRead_data() { StoppedDiskRows(); }
    void aFolderThatCannotBeWrittenIsStillRead() {
        QFETCH(bool, full);
        const QString says = SmallDisk::Says(full);
        SmallDisk disk(1 << 20);
        if (!disk.Mounted())
            QSKIP(qPrintable(disk.Why()));
        const Environment data("XDG_DATA_HOME", QFile::encodeName(disk.Path()));
        const QString folder = disk.Path() + "/qx57";
        SimProcess sim(kModule);
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        QTemporaryDir dir;
        const QString profile = WriteProfile(dir, "[module]\ntype1=J\n");
        const CtlRun first = RunCtl({"--port", sim.LinkPath(), "apply", profile, "--tag", "RO-1"});
        QCOMPARE(first.exit, 0);
        const QString id = RecordNamed(first.out.value(0));
        QVERIFY(disk.StopWrites(full));

        const CtlRun list = RunCtl({"records"});
        QCOMPARE(list.exit, 0);
        QCOMPARE(list.out.size(), 1);
        QVERIFY(list.out[0].startsWith(id + "  "));
        QCOMPARE(list.err.size(), 1);
        QVERIFY2(list.err[0].contains("只读方式") && list.err[0].contains(says) &&
                     list.err[0].contains(folder),
                 qPrintable(list.Text()));
        const QString pdf = dir.filePath("ro.pdf");
        const CtlRun report = RunCtl({"report", id, "--pdf", pdf});
        QCOMPARE(report.exit, 0);
        QVERIFY(QFile::exists(pdf));

        const CtlRun second = RunCtl({"--port", sim.LinkPath(), "apply", profile, "--tag", "RO-2",
                                      "--note", QString(30'000, u'记')});
        QCOMPARE(second.exit, 5);
        QVERIFY(second.out.value(0).endsWith(" OK"));
        QVERIFY2(second.err.filter("记录未保存").size() == 1 &&
                     second.err.filter("记录未保存")[0].contains(says) &&
                     second.err.filter("记录未保存")[0].contains(folder),
                 qPrintable(second.Text()));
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
        const QString waiting = RecordNamed(run.out.value(0));
        // The server not had: said, and the bench's own records listed.
        const CtlRun unreachable = RunCtl(QStringList{"records"} + store);
        QCOMPARE(unreachable.exit, 5);
        QVERIFY2(unreachable.err.join('\n').contains("无法连接记录服务器"),
                 qPrintable(unreachable.Text()));
        QCOMPARE(unreachable.out.size(), 2);
        QVERIFY2(unreachable.out[0].startsWith(waiting + "  ") &&
                     unreachable.out[0].endsWith("(待发送)"),
                 qPrintable(unreachable.Text()));
        const CtlRun local = RunCtl({"records"});
        QVERIFY2(local.out.value(0).contains("SHARED-B") && local.out.value(0).endsWith("(待发送)"),
                 qPrintable(local.Text()));

        // Back: the one waiting is listed as such until it is sent, under
        // the identity it was made with, then the server's, once.
        QVERIFY2(server.Start(why), qPrintable(why));
        const CtlRun before = RunCtl(QStringList{"records"} + store);
        QCOMPARE(before.exit, 0);
        QVERIFY2(before.out.value(0).startsWith(waiting + "  ") &&
                     before.out.value(0).endsWith("(待发送)"),
                 qPrintable(before.Text()));
        run = apply("SHARED-C");
        QCOMPARE(run.exit, 0);
        QCOMPARE(run.err, QStringList{"未改动: 通道1类型=J"}); // nothing about the store
        QCOMPARE(onServer(), (QStringList{"SHARED-A", "SHARED-B", "SHARED-C"}));
        QCOMPARE(Tags(store), (QStringList{"SHARED-C", "SHARED-B", "SHARED-A"}));
        QVERIFY(RunCtl({"records"}).out.filter("待发送").isEmpty());
        QStringList ids;
        for (const QString& line : RunCtl(QStringList{"records", "--json"} + store).out)
            ids << JsonLine(line).value("id").toString();
        QCOMPARE(ids.value(1), waiting);
        QTemporaryDir reports;
        const QString pdf = reports.filePath("b.pdf");
        QCOMPARE(RunCtl(QStringList{"report", waiting, "--pdf", pdf} + store).exit, 0);

        // The password never on the command line.
        const QString withPassword = QString(server.Address()).replace("qx57@", "qx57:secret@");
        run = RunCtl({"records", "--store", withPassword});
        QCOMPARE(run.exit, 2);
        QVERIFY(!run.Text().contains("secret"));
    }

    // A server that took the connection and then stopped answering holds up
    // no bench: apply says the module's result first and the record waits
    // locally after one bounded wait (10 s), or at once on Ctrl+C, said;
    // `records` and `report` say so within the same bound and use the local
    // records, the waiting one marked.
    void aServerThatStopsAnsweringHoldsUpNoBench() {
        if (PgCluster::ServerPrograms().isEmpty())
            QSKIP("PostgreSQL is not installed (scripts/install-deps installs postgresql)");
        PgCluster server;
        QString why;
        QVERIFY2(server.Create(why), qPrintable(why));
        const Environment password("PGPASSWORD", PgCluster::Password().toUtf8());
        const Environment noPgpass("PGPASSFILE", QFile::encodeName(home_->Path() + "/no-pgpass"));
        QuietProxy proxy(QUrl(server.Address()).port(), QuietProxy::Mode::QuietAfterLogin);
        QVERIFY(proxy.Port() > 0);
        const QStringList quiet{"--store", proxy.Address(server.Address())};
        SimProcess sim(kModule);
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        QTemporaryDir dir;
        const QString profile = WriteProfile(dir, "[module]\ntype1=J\n");

        // The result line first, while the record is still on its way;
        // Ctrl+C then leaves it waiting, says so, and ends the run.
        QString stopped;
        {
            const Environment wait("QX57_STORE_WAIT", "60");
            QProcess bench;
            bench.setProcessEnvironment(CtlEnvironment(QString()));
            bench.start(CtlProgram(), QStringList{"--port", sim.LinkPath(), "apply", profile,
                                                  "--tag", "QUIET-A"} +
                                          quiet);
            QByteArray out;
            QVERIFY2(ReadLines(bench, out, 1, 30'000), qPrintable(bench.readAllStandardError()));
            QVERIFY2(Lines(out)[0].endsWith(" OK"), qPrintable(Lines(out)[0]));
            stopped = RecordNamed(Lines(out)[0]);
            QTest::qWait(300);
            QCOMPARE(bench.state(), QProcess::Running); // waiting for the server
            ::kill(static_cast<pid_t>(bench.processId()), SIGINT);
            QVERIFY(bench.waitForFinished(10'000));
            QCOMPARE(bench.exitStatus(), QProcess::NormalExit);
            QCOMPARE(bench.exitCode(), 0);
            const QStringList err = Lines(bench.readAllStandardError());
            QVERIFY2(err.filter("已中断").size() == 1 &&
                         err.filter("已中断")[0].contains("记录 " + stopped) &&
                         err.filter("已中断")[0].contains("下次保存时发送"),
                     qPrintable(err.join('\n')));
            QCOMPARE(ForeignLines(err), QStringList());
        }

        // Left to itself: after the bound, the record waits with its message.
        const CtlRun applied = RunCtl(
            QStringList{"--port", sim.LinkPath(), "--json", "apply", profile, "--tag", "QUIET-B"} +
            quiet);
        QCOMPARE(applied.exit, 0);
        const QString kept = JsonLine(applied.out.value(0)).value("record").toString();
        QVERIFY2(applied.err.filter("在 10 秒内没有应答").size() == 1 &&
                     applied.err.filter("记录 " + kept + " 已保存在本机").size() == 1,
                 qPrintable(applied.Text()));
        QCOMPARE(ForeignLines(applied.err), QStringList());

        const Environment wait("QX57_STORE_WAIT", "3");
        const CtlRun list = RunCtl(QStringList{"records"} + quiet);
        QCOMPARE(list.exit, 5);
        QVERIFY2(list.err.filter("在 3 秒内没有应答").size() == 1 &&
                     list.err.filter("以下只是本机记录文件").size() == 1,
                 qPrintable(list.Text()));
        QCOMPARE(list.out.size(), 2);
        QVERIFY(list.out[0].startsWith(kept + "  ") && list.out[0].endsWith("(待发送)"));
        QVERIFY(list.out[1].startsWith(stopped + "  ") && list.out[1].endsWith("(待发送)"));
        QCOMPARE(ForeignLines(list.err), QStringList());

        const QString pdf = dir.filePath("quiet.pdf");
        const CtlRun report = RunCtl(QStringList{"report", kept, "--pdf", pdf} + quiet);
        QCOMPARE(report.exit, 0);
        QVERIFY2(report.err.join('\n').contains("在 3 秒内没有应答, 记录取自本机记录文件"),
                 qPrintable(report.Text()));
        QVERIFY(QFile::exists(pdf));
        QCOMPARE(ForeignLines(report.err), QStringList());

        // Once the server answers, both arrive under the identities apply gave.
        const QStringList direct{"--store", server.Address()};
        QCOMPARE(
            RunCtl(QStringList{"--port", sim.LinkPath(), "apply", profile, "--tag", "QUIET-C"} +
                   direct)
                .exit,
            0);
        QStringList ids;
        for (const QString& line : RunCtl(QStringList{"records", "--json"} + direct).out)
            if (!JsonLine(line).value("waiting").toBool())
                ids << JsonLine(line).value("id").toString();
        QCOMPARE(ids.mid(1), (QStringList{kept, stopped}));
    }
};

QTEST_GUILESS_MAIN(TestCtlRecords)
#include "tst_CtlRecords.moc"
