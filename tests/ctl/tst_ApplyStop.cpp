// qx57ctl apply stopped by a signal at each step of its job, against the
// virtual module: the request on the line is finished, nothing is written
// after it, and the lists it prints say truly what the module holds.
#include "CtlRun.h"
#include "SimProcess.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <map>

namespace {

// Slow enough to answer that a signal lands while a request is on the line.
const QStringList kModule{"--no-drift", "--fault", "delay=120"};
// Three writes, each unlike what the module holds at start.
const QString kProfile = QStringLiteral("[module]\ntype1=J\noffset2=1.5\nstation=7\n");
// What each of them writes, and what the module holds before, as `read all --json` gives them.
struct Write {
    const char* label;
    const char* key;
    QJsonValue before;
    QJsonValue after;
};
const std::vector<Write> kWrites{
    {"通道1类型", "ch1_type", "K", "J"},
    {"通道2偏移", "ch2_offset", 0.0, 1.5},
    {"站地址", "station", 1, 7},
};

// The labels a list line names: "已写入: 通道1类型, 站地址" -> both.
QStringList Named(const QStringList& out, const QString& list) {
    for (const QString& line : out)
        if (line.startsWith(list + QStringLiteral(": "))) {
            const QString rest = line.mid(list.size() + 2);
            return rest == QStringLiteral("无") ? QStringList{} : rest.split(QStringLiteral(", "));
        }
    return {};
}

// Lines on stderr so far that start with `prefix`.
int Count(const QByteArray& err, const char* prefix) {
    return static_cast<int>(
        Lines(err)
            .filter(QRegularExpression(QStringLiteral("^") + QString::fromUtf8(prefix)))
            .size());
}

// Starts apply on the simulator's link with the profile and --trace, and
// waits until `sent` requests have gone out (the trace's "发送:" lines).
bool StartApply(QProcess& apply, const SimProcess& sim, const QTemporaryDir& dir, int sent,
                QByteArray& err) {
    apply.setProcessEnvironment(CtlEnvironment({}));
    apply.start(CtlProgram(),
                {"--port", sim.LinkPath(), "--trace", "apply", WriteProfile(dir, kProfile)});
    if (!apply.waitForStarted())
        return false;
    const QDeadlineTimer deadline(20000);
    while (Count(err, "发送: ") < sent && !deadline.hasExpired()) {
        apply.waitForReadyRead(50);
        err += apply.readAllStandardError();
    }
    return Count(err, "发送: ") == sent;
}

} // namespace

class TestApplyStop : public QObject {
    Q_OBJECT
private slots:
    // A signal once the Nth request has gone out: the job reads 7 requests
    // as found (six reads, the probe), then writes three, then reads back.
    void listsTellTheModuleTruly_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("sent");
        QTest::addColumn<int>("written"); // how many writes the module holds after
        const std::map<int, const char*> stops{
            {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
        const std::vector<std::pair<const char*, std::pair<int, int>>> steps{
            {"reading as found", {2, 0}},         {"first write on the line", {8, 1}},
            {"second write on the line", {9, 2}}, {"last write on the line", {10, 3}},
            {"reading as left", {12, 3}},
        };
        for (const auto& [number, name] : stops)
            for (const auto& [step, counts] : steps)
                QTest::addRow("%s, %s", name, step) << number << counts.first << counts.second;
    }
    void listsTellTheModuleTruly() {
        QFETCH(int, signal);
        QFETCH(int, sent);
        QFETCH(int, written);
        RecordHome records;
        SimProcess sim(kModule);
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        QTemporaryDir dir;
        QProcess apply;
        QByteArray err;
        QVERIFY2(StartApply(apply, sim, dir, sent, err), err.constData());
        ::kill(static_cast<pid_t>(apply.processId()), signal);
        QVERIFY(apply.waitForFinished(20000));
        err += apply.readAllStandardError();
        const QStringList out = Lines(apply.readAllStandardOutput());
        QCOMPARE(apply.exitStatus(), QProcess::NormalExit);
        QCOMPARE(apply.exitCode(), 6);
        // The request on the line was let finish: it has its answer.
        QCOMPARE(Count(err, "接收: "), Count(err, "发送: "));
        QVERIFY2(out.contains(QStringLiteral("已停止")), qPrintable(out.join(u'\n')));
        QVERIFY2(out.last().endsWith(QStringLiteral("STOPPED")), qPrintable(out.join(u'\n')));

        // The lists against the module itself.
        const QStringList done = Named(out, QStringLiteral("已写入"));
        const QStringList notDone = Named(out, QStringLiteral("未写入"));
        QVERIFY2(Named(out, QStringLiteral("未确认")).isEmpty(), qPrintable(out.join(u'\n')));
        QVERIFY2(sim.SetFaults(""), qPrintable(sim.ErrorString()));
        const CtlRun read = RunCtl({"--port", sim.LinkPath(), "--json", "read", "all"});
        QCOMPARE(read.exit, 0);
        const QJsonObject module = JsonLine(read.out.value(0));
        for (std::size_t i = 0; i < kWrites.size(); ++i) {
            const Write& w = kWrites[i];
            const bool held = static_cast<int>(i) < written;
            QCOMPARE(done.contains(QString::fromUtf8(w.label)), held);
            QCOMPARE(notDone.contains(QString::fromUtf8(w.label)), !held);
            QCOMPARE(module.value(QString::fromUtf8(w.key)), held ? w.after : w.before);
        }
        // Nothing more went out after the stop was heard than the request on the line.
        QCOMPARE(sim.OutputLines().filter(" 写 ").size(), written);
        // The module's record is kept, marked stopped, when the module was read.
        if (sent > 7) {
            const CtlRun kept = RunCtl({"--json", "records"});
            QCOMPARE(kept.exit, 0);
            QCOMPARE(kept.out.size(), 1);
            const QJsonObject record = JsonLine(kept.out.value(0));
            QCOMPARE(record.value("stopped").toBool(), true);
            QCOMPARE(record.value("ok").toBool(true), false);
        }
    }

    // A second signal ends the tool at once, still saying what it knows: the
    // write on the line may or may not have reached the module.
    void aSecondSignalEndsAtOnce() {
        RecordHome records;
        // Writes are heard but never answered: the first stays on the line
        // for its whole reply window.
        SimProcess sim({"--no-drift", "--fault", "miss-write"});
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        QTemporaryDir dir;
        QProcess apply;
        QByteArray err;
        QVERIFY2(StartApply(apply, sim, dir, 8, err), err.constData());
        ::kill(static_cast<pid_t>(apply.processId()), SIGINT);
        QTest::qWait(100);
        ::kill(static_cast<pid_t>(apply.processId()), SIGINT);
        QVERIFY(apply.waitForFinished(5000));
        const QStringList out = Lines(apply.readAllStandardOutput());
        QCOMPARE(apply.exitCode(), 6);
        QCOMPARE(Named(out, QStringLiteral("已写入")), QStringList{});
        QCOMPARE(Named(out, QStringLiteral("未确认")),
                 QStringList{QStringLiteral("通道1类型 (模块所存未知)")});
        QCOMPARE(Named(out, QStringLiteral("未写入")),
                 (QStringList{QStringLiteral("通道2偏移"), QStringLiteral("站地址")}));
    }
};

QTEST_GUILESS_MAIN(TestApplyStop)
#include "tst_ApplyStop.moc"
