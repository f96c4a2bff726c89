// qx57ctl, the real binary, against the virtual module on a pseudo-terminal.
#include "CtlRun.h"
#include "LineSettings.h"
#include "SimProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <unistd.h>

namespace {

// Simulator arguments shared by every test. Drift is off so each reading stays fixed: channel 1 at
// 25.8, channel 2 at -3.5 and the module at 31.5. Tests append their own options after these.
// Where the type, station or rate is left out, the tests expect K, 1 and 9600 (see
// readAllAsJsonLines).
const QStringList kModule{"--no-drift", "--ch1", "25.8", "--ch2", "-3.5", "--module-temp", "31.5"};

// apply's lines with the identity of the module's record ("记录=3f2a9c1e-4b7d")
// left out: it differs from run to run (tst_CtlRecords follows it).
QStringList WithoutRecord(const QStringList& lines) {
    // Static, so the pattern is built once. It takes the leading space with it, so a line that
    // ended in " OK" before the record still ends in " OK" afterwards. It only matches lower-case
    // hex, in the 8-4 grouping.
    static const QRegularExpression record(QStringLiteral(" 记录=[0-9a-f]{8}-[0-9a-f]{4}"));
    QStringList without;
    for (const QString& line : lines)
        without << QString(line).remove(record);
    return without;
}

// The module on a path of the test's own that can be pointed at another
// module: a bench where one module is taken off and the next put on.
class Tray {
public:
    // The link's name never changes, so a qx57ctl started on this path keeps the same --port while
    // the module behind it is swapped.
    QString Path() const { return dir_.filePath(QStringLiteral("tray")); }
    bool PlugIn(const SimProcess& sim) {
        // QFile::link does not replace an existing file, so the old link is removed first;
        // otherwise the second PlugIn would fail.
        QFile::remove(Path());
        // Returns false if the link cannot be made; callers wrap this in QVERIFY.
        return QFile::link(sim.LinkPath(), Path());
    }

private:
    // The link lives in this directory, so it goes away with the Tray.
    QTemporaryDir dir_;
};

// qx57ctl commissioning the modules put on the tray one after the other.
bool StartBench(QProcess& bench, const Tray& tray, const QString& profile,
                const QStringList& more = {}) {
    // Given an empty argument, as for the other runs that name their port with --port.
    bench.setProcessEnvironment(CtlEnvironment({}));
    // `--each` keeps apply going module after module; `more` is added at the end, for example a
    // --tag pattern.
    bench.start(CtlProgram(),
                QStringList{"--port", tray.Path(), "apply", profile, "--each"} + more);
    // Only waits for the process to start, and leaves its standard input open. Closing that input
    // is what the tests use to end --each; output is collected later with ReadLines.
    return bench.waitForStarted();
}

} // namespace

// Each slot drives the built qx57ctl in a separate process against a simulated module and checks
// its exit code, stdout and stderr. Data-driven slots take their cases from the matching _data
// function.
class TestCtlE2E : public QObject {
    Q_OBJECT

    // apply keeps a record of every module: each test in a file of its own.
    std::unique_ptr<RecordHome> home_;

private slots:
    // Called by QTest before each test function runs, so records written by one test, such as
    // those in applyEachCommissionsModulesOneAfterAnother, are never seen by another.
    void init() { home_ = std::make_unique<RecordHome>(); }
    // Drops the record home once the test has finished.
    void cleanup() { home_.reset(); }
    void readsInTheWindowsTerms_data();
    void readsInTheWindowsTerms();
    void readAllAsJsonLines();
    void sensorBreakShowsAsError();
    void setWritesAndReadsBack_data();
    void setWritesAndReadsBack();
    void setRefusesWhatTheWindowRefuses_data();
    void setRefusesWhatTheWindowRefuses();
    void setBaudSaysWhereTheModuleAnswers();
    void rateThatDidNotTakeIsToldAlikeBySetAndApply();
    void exitCodes();
    void noPermissionGivesTheDialoutHint();
    void portLostMidCommand();
    void fieldFaults_data();
    void fieldFaults();
    void writeThroughEchoingAdapter();
    void applyWritesBaudLastAndVerifies();
    void applyWritesOnlyWhatDiffers();
    void applyStopsAtTheFirstFailedWrite_data();
    void applyStopsAtTheFirstFailedWrite();
    void applyReportsEachMismatch();
    void profilesSayWhatTheyDo_data();
    void profilesSayWhatTheyDo();
    void setSaysWhatGoesOut();
    void applyEachCommissionsModulesOneAfterAnother();
    void applyEachStopsAtTheEndOfInput_data();
    void applyEachStopsAtTheEndOfInput();
    void portsListsTheComNumbers();
    void bashCompletes_data();
    void bashCompletes();
    void watchWritesTheTrendColumns();
    void findUsesTheWindowsSearch();
    void portChoiceAndTrace();
    void readWarnsOfReadingsOutsideTheTypesRange();
    void checkTypesTellsWhatTheOtherTypesWouldRead();
    void wiringChecks_data();
    void wiringChecks();
    void wiringCheckStopsAtTheEndOfInput();
};

// Each row gives one item of `read` and the exact lines expected on stdout, worked out from the
// simulator options in readsInTheWindowsTerms.
void TestCtlE2E::readsInTheWindowsTerms_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QStringList>("lines");
    // Channel 1 carries its offset: 25.8 + 1.5.
    QTest::newRow("ch1") << "ch1" << QStringList{"通道1温度: 27.3 ℃"};
    // Channel 2 has no offset, so it shows the -3.5 from kModule unchanged.
    QTest::newRow("ch2") << "ch2" << QStringList{"通道2温度: -3.5 ℃"};
    // `temps` gives both channels, in channel order, as two lines.
    QTest::newRow("temps") << "temps" << QStringList{"通道1温度: 27.3 ℃", "通道2温度: -3.5 ℃"};
    QTest::newRow("module-temp") << "module-temp" << QStringList{"模块温度: 31.5 ℃"};
    // Channel 2's offset prints as a plain 0, with no decimal.
    QTest::newRow("offsets") << "offsets" << QStringList{"通道1偏移: 1.5 ℃", "通道2偏移: 0 ℃"};
    QTest::newRow("types") << "types" << QStringList{"通道1类型: J", "通道2类型: N"};
    // Station 12 and rate 19200 come from the simulator arguments below.
    QTest::newRow("station") << "station" << QStringList{"站地址: 12"};
    QTest::newRow("baud") << "baud" << QStringList{"波特率: 19200"};
}

void TestCtlE2E::readsInTheWindowsTerms() {
    QFETCH(QString, what);
    QFETCH(QStringList, lines);
    // The module answers at 19200, so the run below must pass --baud 19200 to match it.
    SimProcess sim(kModule + QStringList{"--offset1", "1.5", "--type1", "J", "--type2", "N",
                                         "--station", "12", "--baud", "19200"});
    // If the simulator does not start, the message shows its error instead of a later timeout.
    QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
    const CtlRun run = RunCtl({"--port", sim.LinkPath(), "--baud", "19200", "read", what});
    QCOMPARE(run.exit, 0);
    // A whole-list compare, so any extra line, such as a range warning, would fail the row.
    QCOMPARE(run.out, lines);
}

void TestCtlE2E::readAllAsJsonLines() {
    // Type E and an offset of -0.5 on channel 2. The other settings are the simulator's defaults.
    SimProcess sim(kModule + QStringList{"--type2", "E", "--offset2", "-0.5"});
    QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
    // With --json, `read all` prints a single object rather than one line per item.
    const CtlRun run = RunCtl({"--json", "--port", sim.LinkPath(), "read", "all"});
    QCOMPARE(run.exit, 0);
    QCOMPARE(run.out.size(), 1);
    const QJsonObject all = JsonLine(run.out[0]);
    QCOMPARE(all.value("ch1").toDouble(), 25.8);
    // -3.5 + (-0.5) = -4.0.
    QCOMPARE(all.value("ch2").toDouble(), -4.0); // with its offset
    QCOMPARE(all.value("module_temp").toDouble(), 31.5);
    QCOMPARE(all.value("ch1_offset").toDouble(), 0.0);
    QCOMPARE(all.value("ch2_offset").toDouble(), -0.5);
    QCOMPARE(all.value("ch1_type").toString(), "K");
    QCOMPARE(all.value("ch2_type").toString(), "E");
    // JSON has a single number type, so the station and rate are read back as doubles.
    QCOMPARE(all.value("station").toDouble(), 1.0);
    QCOMPARE(all.value("baud").toDouble(), 9600.0);
    QCOMPARE(all.value("ch1_range").toString(), "ok");
    QCOMPARE(all.value("ch2_range").toString(), "ok");
    // 11 keys: three readings, two offsets, two types, station, rate and two range checks. Any
    // extra key would fail here.
    QCOMPARE(all.size(), 11);
}

void TestCtlE2E::sensorBreakShowsAsError() {
    // Channel 2's sensor is simulated as broken; channel 1 still reads normally.
    SimProcess sim(kModule + QStringList{"--open-sensor", "2"});
    QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
    const CtlRun text = RunCtl({"--port", sim.LinkPath(), "read", "temps"});
    // A broken sensor is still a completed read, so the exit code stays 0.
    QCOMPARE(text.exit, 0);
    QCOMPARE(text.out, (QStringList{"通道1温度: 25.8 ℃", "通道2温度: 错误"}));
    const CtlRun json = RunCtl({"--port", sim.LinkPath(), "--json", "read", "ch2"});
    QCOMPARE(json.exit, 0);
    // isNull holds only for an explicit null. A missing key gives an undefined value, which is not
    // null, so the next line also requires the key to be present.
    QVERIFY(JsonLine(json.out.value(0)).value("ch2").isNull());
    QVERIFY(JsonLine(json.out.value(0)).contains("ch2"));
    // No reading, nothing to check against a range.
    QVERIFY(JsonLine(json.out.value(0)).value("ch2_range").isNull());
    QVERIFY(JsonLine(json.out.value(0)).contains("ch2_range"));
}

// Each row gives an item of `set`, the value typed, the `read` item used to check it, `set`'s own
// line and the line `read` should then show.
void TestCtlE2E::setWritesAndReadsBack_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("readWhat");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("readLine");
    // The window's encodings: tenths rounded half to even, station rounded.
    QTest::newRow("ch1 offset") << "ch1-offset"
                                << "1.25"
                                << "offsets"
                                << "通道1偏移: 写入 1.2, 读回 1.2, 已生效"
                                << "通道1偏移: 1.2 ℃";
    QTest::newRow("ch2 offset, negative") << "ch2-offset"
                                          << "-2"
                                          << "offsets"
                                          << "通道2偏移: 写入 -2, 读回 -2, 已生效"
                                          << "通道2偏移: -2 ℃";
    // The type is accepted in lower case and written upper case.
    QTest::newRow("ch1 type, lower case") << "ch1-type"
                                          << "j"
                                          << "types"
                                          << "通道1类型: 写入 J, 读回 J, 已生效"
                                          << "通道1类型: J";
    QTest::newRow("ch2 type") << "ch2-type"
                              << "B"
                              << "types"
                              << "通道2类型: 写入 B, 读回 B, 已生效"
                              << "通道2类型: B";
    // 2.5 rounds half to even to 2.
    QTest::newRow("station") << "station"
                             << "2.5"
                             << "station"
                             << "站地址: 写入 2, 读回 2, 已生效"
                             << "站地址: 2";
}

void TestCtlE2E::setWritesAndReadsBack() {
    QFETCH(QString, what);
    QFETCH(QString, value);
    QFETCH(QString, readWhat);
    QFETCH(QString, line);
    QFETCH(QString, readLine);
    SimProcess sim(kModule);
    QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
    // `set` writes the value, reads it back and reports both on one line.
    const CtlRun set = RunCtl({"--port", sim.LinkPath(), "set", what, value});
    QCOMPARE(set.exit, 0);
    QCOMPARE(set.out, QStringList{line});
    // A separate run reads the value again, so it must be held by the module and not by the
    // process that wrote it.
    const CtlRun read = RunCtl({"--port", sim.LinkPath(), "read", readWhat});
    QCOMPARE(read.exit, 0);
    // `contains`, because offsets and types print both channels.
    QVERIFY2(read.out.contains(readLine), qPrintable(read.Text()));
}

void TestCtlE2E::setRefusesWhatTheWindowRefuses_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    // A comma is not taken as a decimal point.
    QTest::newRow("offset not a number") << QStringList{"ch1-offset", "1,5"} << "请输入有效数值!";
    // In tenths, 3276.8 is 32768, one more than the largest signed 16-bit value.
    QTest::newRow("offset beyond 16 bits")
        << QStringList{"ch2-offset", "3276.8"} << "请输入有效数值!";
    // The station must fit an unsigned 16-bit value: -1 and 65536 are both just outside it.
    QTest::newRow("station negative") << QStringList{"station", "-1"} << "请输入有效数值!";
    QTest::newRow("station beyond 16 bits") << QStringList{"station", "65536"} << "请输入有效数值!";
    QTest::newRow("type not in the list") << QStringList{"ch1-type", "X"} << "请先选择";
    QTest::newRow("rate not in the list") << QStringList{"baud", "14400"} << "请先选择";
    // 43000 gets its own message rather than the not-in-the-list one.
    QTest::newRow("43000") << QStringList{"baud", "43000"} << "不支持43000";
}

void TestCtlE2E::setRefusesWhatTheWindowRefuses() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    SimProcess sim(kModule);
    QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
    const CtlRun run = RunCtl(QStringList{"--port", sim.LinkPath(), "set"} + args);
    // Exit 2 is the usage class, as laid out in exitCodes.
    QCOMPARE(run.exit, 2);
    QCOMPARE(run.err.value(0), message);
    // Nothing went out.
    QCOMPARE(sim.WaitForLine(QStringLiteral("收到 "), 300), -1);
}

void TestCtlE2E::setBaudSaysWhereTheModuleAnswers() {
    SimProcess sim(kModule);
    QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
    // In JSON, setting the rate reports the rate the module now answers at and whether the change
    // took.
    const CtlRun set = RunCtl({"--port", sim.LinkPath(), "--json", "set", "baud", "19200"});
    QCOMPARE(set.exit, 0);
    const QJsonObject result = JsonLine(set.out.value(0));
    QCOMPARE(result.value("answers_at").toInt(), 19200);
    QCOMPARE(result.value("took").toBool(), true);
    // After the change, the module is reached only at 19200, so the read passes --baud 19200.
    QCOMPARE(RunCtl({"--port", sim.LinkPath(), "--baud", "19200", "read", "baud"}).out,
             QStringList{"波特率: 19200"});
    // Back, told in text.
    const CtlRun back =
        RunCtl({"--port", sim.LinkPath(), "--baud", "19200", "set", "baud", "9600"});
    QCOMPARE(back.exit, 0);
    // value(1) is the second line of text output; it comes out empty, not as a crash, if that line
    // is missing.
    QCOMPARE(back.out.value(1), "模块现在以波特率 9600 应答");
}

void TestCtlE2E::rateThatDidNotTakeIsToldAlikeBySetAndApply() {
    // The module confirms the new rate and stores it, but goes on at 9600.
    SimProcess sim(kModule + QStringList{"--fault", "keep-rate"});
    QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
    const QString told = QStringLiteral("模块确认了波特率 19200, 但仍以波特率 9600 应答");
    QTemporaryDir dir;
    const CtlRun apply =
        RunCtl({"--port", sim.LinkPath(), "apply", WriteProfile(dir, "[module]\nbaud=19200\n")});
    // Exit 1: the module answered, but the result is not what was asked for.
    QCOMPARE(apply.exit, 1);
    QCOMPARE(apply.err, QStringList{told});
    // set writes whatever the module holds (apply now leaves the stored rate alone).
    const CtlRun set = RunCtl({"--port", sim.LinkPath(), "set", "baud", "19200"});
    // set reports the same single line on stderr, with the same exit code, as apply.
    QCOMPARE(set.exit, 1);
    QCOMPARE(set.err, QStringList{told});
    // Still reached at the old rate.
    QCOMPARE(RunCtl({"--port", sim.LinkPath(), "read", "baud"}).out, QStringList{"波特率: 19200"});
}

void TestCtlE2E::exitCodes() {
    SimProcess sim(kModule);
    QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
    const QString port = sim.LinkPath();
    // Holds the profiles written below and gives the paths of files that do not exist.
    QTemporaryDir dir;

    // A working read first, so the usage cases below can be checked as having sent nothing.
    QCOMPARE(RunCtl({"--port", port, "read", "ch1"}).exit, 0);
    // 2: usage
    for (const QStringList& args :
         {QStringList{"--port", port}, QStringList{"--port", port, "fetch"},
          QStringList{"--port", port, "read", "ch3"}, QStringList{"--port", port, "read"},
          QStringList{"--bogus", "read", "ch1"}, QStringList{"--baud", "1234", "read", "ch1"},
          QStringList{"--port", port, "set", "speed", "1"},
          QStringList{"--port", port, "apply", dir.filePath("none.ini")},
          QStringList{"--port", port, "read", "ch1", "--each"},
          QStringList{"--port", port, "read", "ch1", "--tag", "TT-1"},
          QStringList{"records", "--pdf", dir.filePath("a.pdf")},
          // A password on the command line is refused before the module is asked.
          QStringList{"--port", port, "apply", WriteProfile(dir, "[module]\ntype1=J\n"), "--store",
                      "postgresql://bench:pw@localhost/qx57"},
          QStringList{"--port", port, "check"}, QStringList{"--port", port, "check", "wiring"},
          QStringList{"--port", port, "check", "short", "3"},
          QStringList{"--port", port, "check", "polarity"},
          QStringList{"--port", port, "check", "types", "1"},
          QStringList{"--port", port, "check", "short", "1", "--reference", "30"},
          QStringList{"--port", port, "read", "ch1", "--channel", "1"},
          QStringList{"--port", port, "check", "types", "--channel", "3"},
          QStringList{"--port", port, "check", "types", "--reference", "warm"},
          // Beyond every type's reference range, or below absolute zero.
          QStringList{"--port", port, "check", "types", "--reference", "1e9"},
          QStringList{"--port", port, "check", "types", "--reference", "-300"}}) {
        const CtlRun run = RunCtl(args);
        // The message names the arguments and shows the run's output, so a failing case can be
        // told apart.
        QVERIFY2(run.exit == 2, qPrintable(args.join(' ') + ": " + run.Text()));
        QVERIFY(!run.err.isEmpty());
    }
    // The first read alone, with the types for its range check.
    QCOMPARE(sim.OutputLines().filter(" 收到 ").size(), 2);
    // 1: the module refuses
    QVERIFY2(sim.SetFaults("refuse-write=0x01F4"), qPrintable(sim.ErrorString()));
    CtlRun run = RunCtl({"--port", port, "set", "ch1-offset", "1"});
    QCOMPARE(run.exit, 1);
    // The module's exception code 4 is passed through into the message.
    QCOMPARE(run.err.value(0), "模块拒绝写入通道1偏移 (异常码 4)");
    // 4 before anything is sent: a rate the module has but this port
    // cannot run at would leave the module out of reach.
    if (LineSettings::GetBaudCode(56000) < 0) {
        run = RunCtl({"--port", port, "set", "baud", "56000"});
        QCOMPARE(run.exit, 4);
        QCOMPARE(run.err.value(0), "串口不支持波特率 56000, 未写入");
        QCOMPARE(RunCtl({"--port", port, "read", "baud"}).out, QStringList{"波特率: 9600"});
    }
    // 3: no answer
    QVERIFY2(sim.SetFaults("silent"), qPrintable(sim.ErrorString()));
    run = RunCtl({"--port", port, "read", "temps"});
    QCOMPARE(run.exit, 3);
    QVERIFY2(run.err.value(0).startsWith("通讯超时"), qPrintable(run.Text()));
    // Nothing on stdout on a timeout, not even a partial reading.
    QVERIFY(run.out.isEmpty());
    // Faults are cleared so the port cases below meet a module that answers.
    QVERIFY2(sim.SetFaults(""), qPrintable(sim.ErrorString()));
    // 4: missing, busy
    run = RunCtl({"--port", dir.filePath("ttyUSB9"), "read", "ch1"});
    QCOMPARE(run.exit, 4);
    QCOMPARE(run.err.value(0), "串口 " + dir.filePath("ttyUSB9") + " 不存在");
    // With only `port` in the list, COM3 does not exist, so this also ends in exit 4.
    QCOMPARE(RunCtl({"--port", "COM3", "read", "ch1"}, port).exit, 4);
    // This process holds the port open while qx57ctl tries to open it.
    QSerialPort holder(port);
    QVERIFY2(holder.open(QIODevice::ReadWrite), qPrintable(holder.errorString()));
    run = RunCtl({"--port", port, "read", "ch1"});
    QCOMPARE(run.exit, 4);
    QVERIFY2(run.err.value(0).contains(port), qPrintable(run.Text()));
    // Closed before the lock-file case, so only the lock can make the port busy there.
    holder.close();
    // A terminal program's lock names its holder, in the window's words.
    QFile lock(qEnvironmentVariable("QX57_LOCK_DIR") + "/LCK.." + QFileInfo(port).fileName());
    QVERIFY(lock.open(QIODevice::WriteOnly));
    // The PID right-justified to ten characters and ended by a newline, the usual text layout of
    // such locks.
    lock.write(QByteArray::number(QCoreApplication::applicationPid()).rightJustified(10, ' ') +
               '\n');
    lock.close();
    run = RunCtl({"--port", port, "read", "ch1"});
    // Removed right after the run and before the checks, so a failed compare cannot leave the lock
    // behind.
    lock.remove();
    QCOMPARE(run.exit, 4);
    // The lock holds this test's own PID, so the message must name that process.
    QCOMPARE(run.err.value(0), QStringLiteral("串口 %1 已被其他程序占用 (PID %2)")
                                   .arg(port)
                                   .arg(QCoreApplication::applicationPid()));
}

void TestCtlE2E::noPermissionGivesTheDialoutHint() {
    // Skips unless it runs as root and setpriv is installed; only then can qx57ctl be started as a
    // user outside the group.
    if (::geteuid() != 0 || QStandardPaths::findExecutable("setpriv").isEmpty())
        QSKIP("needs root and setpriv to run qx57ctl as a user outside dialout");
    SimProcess sim(kModule);
    QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
    // The pseudo-terminal itself (root's, mode 0620) and a copy of the
    // program where nobody may run it.
    const QString device = QFileInfo(sim.LinkPath()).canonicalFilePath();
    QTemporaryDir dir(QDir::tempPath() + "/qx57ctl-XXXXXX");
    // Owner rwx, others r-x (0705), so user 65534 can reach and run the copy inside.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther);
    const QString program = dir.filePath("qx57ctl");
    QVERIFY(QFile::copy(CtlProgram(), program));
    QProcess run;
    run.setProcessEnvironment(CtlEnvironment({}));
    // setpriv switches to user and group 65534 and clears the supplementary groups before starting
    // the copy, so it is refused the device.
    run.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", program, "--port",
                          device, "read", "ch1"});
    QVERIFY(run.waitForFinished(20000));
    // Exit 4, and the first stderr line names the device and gives the dialout hint.
    QCOMPARE(run.exitCode(), 4);
    QCOMPARE(
        Lines(run.readAllStandardError()).value(0),
        "无权打开串口 " + device +
            ": 请将当前用户加入 dialout 组(sudo usermod -aG dialout $USER), 然后注销并重新登录");
}

void TestCtlE2E::portLostMidCommand() {
    SimProcess sim(kModule);
    QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
    QProcess watch;
    watch.setProcessEnvironment(CtlEnvironment({}));
    // watch polls every 0.2 s until it is stopped.
    watch.start(CtlProgram(), {"--port", sim.LinkPath(), "watch", "--interval", "0.2"});
    // Waits for the first output, so the port is lost while watch is mid-run and not during
    // start-up.
    QVERIFY(watch.waitForReadyRead(10000));
    // unplug: the simulator drops the line while watch is still polling.
    QVERIFY2(sim.SetFaults("unplug"), qPrintable(sim.ErrorString()));
    QVERIFY(watch.waitForFinished(10000));
    // Losing the port mid-run is a port error, exit 4, not a timeout.
    QCOMPARE(watch.exitCode(), 4);
    QVERIFY(QString::fromUtf8(watch.readAllStandardError()).contains("串口已断开"));
}

void TestCtlE2E::fieldFaults_data() {
    // Each row gives a simulator fault, the exit code expected from `read temps` and its stdout
    // lines.
    QTest::addColumn<QString>("faults");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QStringList>("lines");
    const QStringList temps{"通道1温度: 25.8 ℃", "通道2温度: -3.5 ℃"};
    // adapter-echo: every request comes back once before the module's answer.
    QTest::newRow("echoing adapter") << "adapter-echo" << 0 << temps;
    QTest::newRow("split within the gap") << "split=40" << 0 << temps;
    // Past the silence rule: the length rule waits for the rest.
    QTest::newRow("split beyond the gap") << "split=250" << 0 << temps;
    // delay=500 is answered late but in time; delay=1500 is not and ends in exit 3, the timeout
    // class.
    QTest::newRow("late, within the answer window") << "delay=500" << 0 << temps;
    QTest::newRow("too late") << "delay=1500" << 3 << QStringList{};
    // A bad CRC is treated as no answer: exit 3.
    QTest::newRow("bad CRC") << "bad-crc" << 3 << QStringList{};
    // The answer is found between the noise before and after it.
    QTest::newRow("garbage around") << "garbage" << 0 << temps;
    // echo: the request itself comes back in place of an answer, and the read ends in exit 3.
    QTest::newRow("request sent back") << "echo" << 3 << QStringList{};
    QTest::newRow("flood") << "flood" << 3 << QStringList{};
}

void TestCtlE2E::fieldFaults() {
    QFETCH(QString, faults);
    QFETCH(int, exit);
    QFETCH(QStringList, lines);
    SimProcess sim(kModule + QStringList{"--fault", faults});
    QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
    const CtlRun run = RunCtl({"--port", sim.LinkPath(), "read", "temps"});
    QCOMPARE(run.exit, exit);
    QCOMPARE(run.out, lines);
    // For flood, the follow-up read below is not made.
    if (faults == QLatin1String("flood"))
        return;
    // The next request works once the fault is gone, whatever came late.
    QVERIFY2(sim.SetFaults(""), qPrintable(sim.ErrorString()));
    // Asking for another item means a leftover answer to `temps` could not pass for this one.
    const CtlRun next = RunCtl({"--port", sim.LinkPath(), "read", "module-temp"});
    QCOMPARE(next.exit, 0);
    QCOMPARE(next.out, QStringList{"模块温度: 31.5 ℃"});
}

void TestCtlE2E::writeThroughEchoingAdapter() {
    // A write of one register is answered with its own copy, after the
    // adapter's copy: both look the same.
    SimProcess sim(kModule + QStringList{"--fault", "adapter-echo"});
    QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
    // Both copies of a single-register write look alike, yet the write is still read back and
    // reported as taken.
    CtlRun run = RunCtl({"--port", sim.LinkPath(), "set", "ch2-offset", "0.7"});
    QCOMPARE(run.exit, 0);
    QCOMPARE(run.out, QStringList{"通道2偏移: 写入 0.7, 读回 0.7, 已生效"});
    // A refusal behind the adapter's copy is still a refusal.
    QVERIFY2(sim.SetFaults("adapter-echo refuse-write=0x01F5"), qPrintable(sim.ErrorString()));
    run = RunCtl({"--port", sim.LinkPath(), "set", "ch2-offset", "0.9"});
    // Exit 1: the refusal is seen through the adapter's copy.
    QCOMPARE(run.exit, 1);
}

void TestCtlE2E::applyWritesBaudLastAndVerifies() {
    SimProcess sim(kModule);
    QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
    QTemporaryDir dir;
    // The profile gives the rate first, yet it is written last.
    const QString profile = WriteProfile(
        dir, "[module]\nbaud=19200\ntype1=J\ntype2=T\noffset1=-1.5\noffset2=0.3\nstation=7\n");
    const CtlRun run = RunCtl({"--port", sim.LinkPath(), "apply", profile});
    QCOMPARE(run.exit, 0);
    // The values line follows a fixed order (types, offsets, station, rate) whatever order the
    // profile uses.
    QCOMPARE(WithoutRecord(run.out),
             QStringList{"通道1类型=J 通道2类型=T 通道1偏移=-1.5 通道2偏移=0.3 站地址=7 "
                         "波特率=19200 OK"});
    // The rate went last: every other write was heard at 9600.
    const int baud = sim.WaitForLine("波特率改为 19200");
    const QStringList log = sim.OutputLines();
    QVERIFY(baud >= 0 && baud < log.size());
    // No write may be logged after the rate change, or it would have been sent at the old rate.
    for (int i = baud + 1; i < log.size(); ++i)
        QVERIFY2(!log[i].contains("写"), qPrintable(log[i]));
    // Any key may be left out.
    const CtlRun one = RunCtl({"--port", sim.LinkPath(), "--baud", "19200", "--json", "apply",
                               WriteProfile(dir, "[module]\ntype2=K\n")});
    QCOMPARE(one.exit, 0);
    // In JSON, the values read back after the apply sit under `values`.
    QCOMPARE(JsonLine(one.out.value(0)).value("values").toObject().value("ch2_type").toString(),
             "K");
}

// The module is read first; what it holds already is left alone (its
// setting memory wears), and read back with the rest.
void TestCtlE2E::applyWritesOnlyWhatDiffers() {
    // The module already holds type J on channel 1 and station 3.
    SimProcess sim(kModule + QStringList{"--type1", "J", "--station", "3"});
    QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
    QTemporaryDir dir;
    const QString profile =
        WriteProfile(dir, "[module]\nstation=3\noffset1=0.5\ntype1=J\ntype2=T\n");
    const CtlRun run = RunCtl({"--port", sim.LinkPath(), "apply", profile});
    QCOMPARE(run.exit, 0);
    // The held items go to stderr as a single line, even though the profile lists station before
    // type1.
    QCOMPARE(run.err, QStringList{"未改动: 通道1类型=J, 站地址=3"});
    // The values line also shows items the profile does not name (channel 2's offset and the
    // rate), as read back from the module.
    QCOMPARE(WithoutRecord(run.out),
             QStringList{"通道1类型=J 通道2类型=T 通道1偏移=0.5 通道2偏移=0 站地址=3 "
                         "波特率=9600 OK"});
    const QStringList log = sim.OutputLines();
    // Of four profile keys, only the two that differ are logged as writes.
    QCOMPARE(log.filter(" 写 ").size(), 2);
    QCOMPARE(log.filter(" 写 通道2类型=T").size(), 1);
    QCOMPARE(log.filter(" 写 通道1偏移=0.5").size(), 1);
    // Read back after the last write.
    const int lastWrite = sim.WaitForLine(" 写 通道1偏移");
    QVERIFY(log.mid(lastWrite + 1).filter(" 读 通道1类型").size() >= 1);

    // Everything held: nothing goes out but reads.
    const CtlRun again = RunCtl({"--port", sim.LinkPath(), "--json", "apply", profile});
    QCOMPARE(again.exit, 0);
    const QJsonObject result = JsonLine(again.out.value(0));
    // On the second run the module already holds all four keys, so `written` is empty and `held`
    // lists them in output order.
    QCOMPARE(result.value("written").toArray(), QJsonArray());
    QCOMPARE(result.value("held").toArray(),
             (QJsonArray{"ch1_type", "ch2_type", "ch1_offset", "station"}));
    QCOMPARE(result.value("ok").toBool(), true);
    // Still two writes in all: the second apply sent only reads.
    QCOMPARE(sim.OutputLines().filter(" 写 ").size(), 2);
}

// The first write the module refuses or does not confirm stops the writes:
// nothing after it goes out, the baud rate least of all, and the module
// still answers at its rate.
void TestCtlE2E::applyStopsAtTheFirstFailedWrite_data() {
    // Each row gives a fault, the stdout lines before the values line, and how that values line
    // starts.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("lines"); // before the values line
    QTest::addColumn<QString>("values");    // the values line's start
    // The profile writes channel 1's type, then its offset, then the station and the rate last.
    // Here the first write, the type, is refused, so the type is listed again among those not
    // written.
    QTest::newRow("first write refused")
        << "refuse-write=0x0258"
        << QStringList{"不符: 通道1类型 应为 J, 读回 K (模块拒绝写入)", "已写入: 无",
                       "未写入: 通道1类型, 通道1偏移, 站地址, 波特率"}
        << "通道1类型=K 通道2类型=K 通道1偏移=0 通道2偏移=0 站地址=1 波特率=9600 ";
    // The type went through; the offset is refused, so the offset, station and rate are left
    // unwritten.
    QTest::newRow("a later write refused")
        << "refuse-write=0x01F4"
        << QStringList{"不符: 通道1偏移 应为 2, 读回 0 (模块拒绝写入)", "已写入: 通道1类型",
                       "未写入: 通道1偏移, 站地址, 波特率"}
        << "通道1类型=J 通道2类型=K 通道1偏移=0 通道2偏移=0 站地址=1 波特率=9600 ";
    // Writes heard but not carried out nor confirmed; reads still answered:
    // the write is read back, and the module is seen not to hold it.
    QTest::newRow("first write not confirmed")
        << "miss-write"
        << QStringList{"不符: 通道1类型 应为 J, 读回 K", "已写入: 无",
                       "未确认: 通道1类型 (读回 通道1类型=K)", "未写入: 通道1偏移, 站地址, 波特率"}
        << "通道1类型=K 通道2类型=K 通道1偏移=0 通道2偏移=0 站地址=1 波特率=9600 ";
}

void TestCtlE2E::applyStopsAtTheFirstFailedWrite() {
    QFETCH(QString, fault);
    QFETCH(QStringList, lines);
    QFETCH(QString, values);
    SimProcess sim(kModule + QStringList{"--fault", fault});
    QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
    QTemporaryDir dir;
    const QString profile =
        WriteProfile(dir, "[module]\nbaud=19200\ntype1=J\noffset1=2\nstation=7\n");
    const CtlRun run = RunCtl({"--port", sim.LinkPath(), "apply", profile});
    QCOMPARE(run.exit, 1);
    // mid(0, n) compares only the leading lines; the values line is checked on its own below.
    QCOMPARE(run.out.mid(0, lines.size()), lines);
    QVERIFY2(run.out.value(lines.size()).startsWith(values), qPrintable(run.Text()));
    // The values line ends with FAILED rather than OK.
    QVERIFY2(run.out.value(lines.size()).endsWith("FAILED"), qPrintable(run.Text()));
    // No rate change may appear in the simulator's log.
    QVERIFY(sim.OutputLines().filter("波特率改为").isEmpty());
    QVERIFY2(sim.SetFaults(""), qPrintable(sim.ErrorString()));
    // With faults cleared, a read at the default rate still finds the module at 9600.
    QCOMPARE(RunCtl({"--port", sim.LinkPath(), "read", "baud"}).out, QStringList{"波特率: 9600"});
}

void TestCtlE2E::applyReportsEachMismatch() {
    SimProcess sim(kModule + QStringList{"--fault", "refuse-write=0x01F4"});
    QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
    QTemporaryDir dir;
    const QString profile = WriteProfile(dir, "[module]\ntype1=J\noffset1=2\nstation=7\n");
    const CtlRun json = RunCtl({"--port", sim.LinkPath(), "--json", "apply", profile});
    QCOMPARE(json.exit, 1);
    const QJsonObject result = JsonLine(json.out.value(0));
    // toBool(true) defaults to true, so a missing `ok` key fails the compare too.
    QCOMPARE(result.value("ok").toBool(true), false);
    // The first mismatch is the refused offset, read back as 0.
    const QJsonObject mismatch = result.value("mismatches").toArray().at(0).toObject();
    QCOMPARE(mismatch.value("key").toString(), "ch1_offset");
    QCOMPARE(mismatch.value("read_back").toDouble(), 0.0);
    QCOMPARE(mismatch.value("refused").toBool(), true);
    QCOMPARE(result.value("written").toArray(), QJsonArray{"ch1_type"});
    // No rate in this profile, so only the offset and station are left unwritten.
    QCOMPARE(result.value("not_written").toArray(), (QJsonArray{"ch1_offset", "station"}));
    QCOMPARE(result.value("values").toObject().value("ch1_type").toString(), "J");
    // A profile value the window would refuse stops it before anything is sent.
    const CtlRun refused =
        RunCtl({"--port", sim.LinkPath(), "apply", WriteProfile(dir, "[module]\noffset2=x\n")});
    QCOMPARE(refused.exit, 2);
    // endsWith, because the message starts with more text before the window's words.
    QVERIFY(refused.err.value(0).endsWith("请输入有效数值!"));
}

// A profile says what it does: what it refuses, named with its lines, and
// what goes out other than as written, on stderr.
void TestCtlE2E::profilesSayWhatTheyDo_data() {
    // Each row gives a profile body, the exit code, the exact stderr text and a fragment of the
    // stdout values line.
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("said"); // on stderr, with %1 for the profile's path
    QTest::addColumn<QString>("values");
    QTest::newRow("key given twice") << "[module]\ntype1=J\noffset1=1\n\ntype1=K\n"
                                     << 2 << "配置文件 %1: 键 type1 在第 2 行和第 5 行重复设置"
                                     << "";
    QTest::newRow("section named otherwise")
        << "; bench 3\n[Module]\ntype1=J\n"
        << 2 << "配置文件 %1 第 2 行: 节 [Module] 不是 [module] (节名区分大小写)"
        << "";
    QTest::newRow("a second section")
        << "[module]\ntype1=J\n[extra]\nx=1\n"
        << 2 << "配置文件 %1 第 3 行: 节 [extra] 不是 [module] (节名区分大小写)"
        << "";
    QTest::newRow("key outside the section")
        << "type1=J\n"
        << 2 << "配置文件 %1 第 1 行: 键 type1 不在 [module] 节中"
        << "";
    QTest::newRow("offset rounded, halves to even")
        << "[module]\noffset1 = 0.55\noffset2=0.65\n"
        << 0
        << "offset1 = 0.55: 按 0.6 写入 (偏移值取到 0.1, 逢五取偶)\n"
           "offset2 = 0.65: 按 0.6 写入 (偏移值取到 0.1, 逢五取偶)"
        << "通道1偏移=0.6 通道2偏移=0.6";
    QTest::newRow("station rounded") << "[module]\nstation=2.5\n"
                                     << 0 << "station = 2.5: 按 2 写入 (站地址取整, 逢五取偶)"
                                     << "站地址=2";
    QTest::newRow("offset outside the window's range, still written")
        << "[module]\noffset2=-20\noffset1=12.7\n"
        << 0 << "offset2 = -20: 警告: 超出偏移值设置范围 -12.8~12.7, 仍照样写入"
        << "通道1偏移=12.7 通道2偏移=-20";
    // 1.50 and 3.0 are the same after rounding, so nothing goes to stderr.
    QTest::newRow("exact values say nothing") << "[module]\noffset1=1.50\nstation=3.0\n"
                                              << 0 << ""
                                              << "通道1偏移=1.5";
}

void TestCtlE2E::profilesSayWhatTheyDo() {
    QFETCH(QString, body);
    QFETCH(int, exit);
    QFETCH(QString, said);
    QFETCH(QString, values);
    SimProcess sim(kModule);
    QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
    QTemporaryDir dir;
    const QString profile = WriteProfile(dir, body);
    const CtlRun run = RunCtl({"--port", sim.LinkPath(), "apply", profile});
    QCOMPARE(run.exit, exit);
    // An empty expected text means stderr must be empty: an empty list joins to "".
    QCOMPARE(run.err.join(u'\n'), said.contains("%1") ? said.arg(profile) : said);
    QVERIFY2(run.out.join(u'\n').contains(values), qPrintable(run.Text()));
    // A profile refused while it is read must leave no request in the simulator's log.
    if (exit != 0) // refused before anything was sent
        QVERIFY(sim.OutputLines().filter(" 收到 ").isEmpty());
}

void TestCtlE2E::setSaysWhatGoesOut() {
    SimProcess sim(kModule);
    QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
    // 12.8 is above 12.7, the top of the window's range: it is still written, with a warning.
    CtlRun run = RunCtl({"--port", sim.LinkPath(), "set", "ch1-offset", "12.8"});
    QCOMPARE(run.exit, 0);
    QCOMPARE(run.err,
             QStringList{"ch1-offset = 12.8: 警告: 超出偏移值设置范围 -12.8~12.7, 仍照样写入"});
    QCOMPARE(run.out.value(0), "通道1偏移: 写入 12.8, 读回 12.8, 已生效");
    run = RunCtl({"--port", sim.LinkPath(), "set", "ch2-offset", "-12.85"});
    QCOMPARE(run.exit, 0);
    // -12.85 is -128.5 tenths and rounds to -128, that is -12.8. That lies inside the range, so
    // only the rounding is reported.
    QCOMPARE(run.err, QStringList{"ch2-offset = -12.85: 按 -12.8 写入 (偏移值取到 0.1, 逢五取偶)"});
    // The help gives the window's range.
    const CtlRun help = RunCtl({"--help"});
    QVERIFY(help.out.join(u'\n').contains("-12.8~12.7"));
    // The help gives the window's range, not the 16-bit limit.
    QVERIFY(!help.out.join(u'\n').contains("3276"));
}

void TestCtlE2E::applyEachCommissionsModulesOneAfterAnother() {
    QTemporaryDir dir;
    // Rate 19200, so every module that passes ends up at 19200.
    const QString profile = WriteProfile(dir, "[module]\ntype1=S\nstation=3\nbaud=19200\n");
    Tray tray;
    auto first = std::make_unique<SimProcess>(kModule);
    QVERIFY2(first->Start(), qPrintable(first->ErrorString()));
    QVERIFY(tray.PlugIn(*first));

    QProcess bench;
    // {n} in the tag becomes the module's number, as the records below show.
    QVERIFY(StartBench(bench, tray, profile, {"--tag", "盘7-{n}"}));
    QByteArray out;
    // Collects stdout into `out` until `count` lines have arrived, waiting up to 20 s.
    const auto waitLines = [&](int count) { return ReadLines(bench, out, count, 20000); };
    QVERIFY2(waitLines(1), qPrintable(bench.readAllStandardError()));
    QVERIFY2(Lines(out)[0].startsWith("模块 1: 通道1类型=S"), qPrintable(Lines(out)[0]));
    QVERIFY(Lines(out)[0].endsWith(" OK"));

    // Taken off; the next module, which refuses the type, put on.
    first.reset();
    QTest::qWait(800);
    // This fault refuses the type write, as in the first-refused case above.
    SimProcess second(kModule + QStringList{"--fault", "refuse-write=0x0258"});
    QVERIFY2(second.Start(), qPrintable(second.ErrorString()));
    QVERIFY(tray.PlugIn(second));
    QVERIFY2(waitLines(2), qPrintable(bench.readAllStandardError()));
    // Its line shows the type it was left with, K.
    QVERIFY2(Lines(out)[1].startsWith("模块 2: 通道1类型=K"), qPrintable(Lines(out)[1]));
    QVERIFY2(WithoutRecord(Lines(out))[1].endsWith(
                 "; 已写入: 无; 未写入: 通道1类型, 站地址, 波特率] FAILED"),
             qPrintable(Lines(out)[1]));

    // Enter commissions the module in place again, still at --baud; the end
    // of input stops.
    second.SetFaults("");
    bench.write("\n");
    QVERIFY2(waitLines(3), qPrintable(bench.readAllStandardError()));
    QVERIFY2(Lines(out)[2].startsWith("模块 3: 通道1类型=S"), qPrintable(Lines(out)[2]));
    QVERIFY(WithoutRecord(Lines(out))[2].endsWith(" 波特率=19200 OK"));
    // Closing stdin is the end of input; --each stops once the module in hand is done.
    bench.closeWriteChannel();
    QVERIFY(bench.waitForFinished(10000));
    // Exit 1 because one of the three modules failed.
    QCOMPARE(bench.exitCode(), 1); // one module failed

    // A record of each module, tagged with its number, newest first.
    const CtlRun records = RunCtl({"records", "--json"});
    QCOMPARE(records.exit, 0);
    QStringList tags;
    QList<bool> ok;
    for (const QString& line : records.out) {
        tags << JsonLine(line).value("tag").toString();
        ok << JsonLine(line).value("ok").toBool();
    }
    QCOMPARE(tags, (QStringList{"盘7-3", "盘7-2", "盘7-1"}));
    QCOMPARE(ok, (QList<bool>{true, false, true}));
    // The refused write is kept as asked for; the module left as it was.
    const QJsonObject refused = JsonLine(records.out.value(1));
    // `written` keeps the value asked for, even though the module refused it; `as_left` shows what
    // it holds.
    QCOMPARE(refused.value("written").toObject(), (QJsonObject{{"ch1_type", "S"}}));
    QCOMPARE(refused.value("as_left").toObject().value("ch1_type").toString(), "K");
}

// The end of standard input stops --each once the module in hand is done,
// whatever the moment it comes: no module is begun after it, even one
// already on the tray when the last one is taken off.
void TestCtlE2E::applyEachStopsAtTheEndOfInput_data() {
    // Each row gives the moment stdin is closed and how many module lines come before the stop.
    QTest::addColumn<QString>("moment");
    QTest::addColumn<int>("modules"); // lines before the stop
    QTest::newRow("before any module") << "no module" << 0;
    QTest::newRow("while the first is commissioned") << "commissioning" << 1;
    QTest::newRow("right after its line") << "line" << 1;
    QTest::newRow("after it was taken off") << "off" << 1;
}

void TestCtlE2E::applyEachStopsAtTheEndOfInput() {
    QFETCH(QString, moment);
    QFETCH(int, modules);
    QTemporaryDir dir;
    const QString profile = WriteProfile(dir, "[module]\ntype1=S\n");
    Tray tray;
    // Slow to answer, so the next module is on before the bench looks again.
    auto first = std::make_unique<SimProcess>(kModule + QStringList{"--fault", "delay=300"});
    SimProcess second(kModule);
    QVERIFY2(first->Start() && second.Start(),
             qPrintable(first->ErrorString() + second.ErrorString()));
    // In the no-module case the tray stays empty until input has ended.
    if (moment != "no module")
        QVERIFY(tray.PlugIn(*first));

    QProcess bench;
    QVERIFY(StartBench(bench, tray, profile));
    QByteArray out;
    if (moment == "no module") {
        // The bench looks at the empty tray for a while before its input is closed.
        QTest::qWait(700);
        bench.closeWriteChannel();
        QVERIFY(tray.PlugIn(second));
    } else if (moment == "commissioning") {
        // Waits until the first module logs a write, so it is being commissioned.
        QVERIFY(first->WaitForLine(" 写 ", 10000) >= 0);
        // The next module goes on the tray while the first is still on the line.
        QVERIFY(tray.PlugIn(second));
        bench.closeWriteChannel();
        QVERIFY(ReadLines(bench, out, 1, 20000));
        // Taken off only once its line is out.
        first.reset();
    } else {
        QVERIFY(ReadLines(bench, out, 1, 20000));
        if (moment == "line") {
            bench.closeWriteChannel();
            QVERIFY(tray.PlugIn(second));
            first.reset();
        } else {
            // Taken off first; the next is put on only after input has ended.
            first.reset();
            QTest::qWait(700);
            bench.closeWriteChannel();
            QVERIFY(tray.PlugIn(second));
        }
    }
    QVERIFY(bench.waitForFinished(15000));
    // Adds what was still buffered when the bench exited.
    out += bench.readAllStandardOutput();
    // Line count is the number of modules commissioned before the stop.
    QCOMPARE(Lines(out).size(), modules);
    if (modules > 0)
        QVERIFY2(Lines(out)[0].startsWith("模块 1: 通道1类型=S"), qPrintable(Lines(out)[0]));
    // Exit 0: no module failed.
    QCOMPARE(bench.exitCode(), 0);
    // The module put on last has no writes in its log.
    QVERIFY(second.OutputLines().filter(" 写 ").isEmpty()); // nothing written to the next
}

// `ports` lists the COM numbers with what stands behind each.
void TestCtlE2E::portsListsTheComNumbers() {
    // The second, empty entry is skipped, yet the third keeps the number 3.
    const QString ports = QStringLiteral("/dev/null,,/dev/zero");
    CtlRun run = RunCtl({"ports"}, ports);
    QCOMPARE(run.exit, 0);
    QCOMPARE(run.out, (QStringList{"COM1  /dev/null", "COM3  /dev/zero"}));
    run = RunCtl({"--json", "ports"}, ports);
    QCOMPARE(run.exit, 0);
    QCOMPARE(run.out.size(), 2);
    const QJsonObject second = JsonLine(run.out[1]);
    QCOMPARE(second.value("port").toString(), "COM3");
    QCOMPARE(second.value("device").toString(), "/dev/zero");
    // Details the port list does not give are null in JSON.
    for (const char* unknown : {"by_id", "maker", "model", "serial"})
        QVERIFY2(second.value(unknown).isNull(), unknown);
    // Both entries empty: no ports, exit 4.
    run = RunCtl({"ports"}, QStringLiteral(","));
    QCOMPARE(run.exit, 4);
    QCOMPARE(run.err, QStringList{"未发现串口!"});
}

// The shell completes commands, options, items, types, rates and the COM
// numbers qx57ctl sees, as bash hands it the words (it splits "=" off).
void TestCtlE2E::bashCompletes_data() {
    // Each row gives the words as bash hands them over (the last is completed) and the sorted set
    // expected back.
    QTest::addColumn<QStringList>("words"); // the last is the one completed
    QTest::addColumn<QStringList>("offered");
    QTest::newRow("commands") << QStringList{"qx57ctl", ""}
                              << QStringList{"apply",   "check",  "find", "ports", "read",
                                             "records", "report", "set",  "watch"};
    QTest::newRow("command after options")
        << QStringList{"qx57ctl", "--port", "COM1", "--json", "s"} << QStringList{"set"};
    QTest::newRow("read items") << QStringList{"qx57ctl", "read", "t"}
                                << QStringList{"temps", "types"};
    // bash splits "=" off as a word of its own, so the completion must skip it.
    QTest::newRow("set items") << QStringList{"qx57ctl", "--baud", "=", "9600", "set", "ch1"}
                               << QStringList{"ch1-offset", "ch1-type"};
    QTest::newRow("types") << QStringList{"qx57ctl", "set", "ch2-type", ""}
                           << QStringList{"B", "E", "J", "K", "N", "R", "S", "T"};
    QTest::newRow("module rates, 43000 left out")
        << QStringList{"qx57ctl", "set", "baud", "4"} << QStringList{"4800"};
    // Offered sorted as text, so 115200 comes before 1200.
    QTest::newRow("line rates") << QStringList{"qx57ctl", "--baud", "1"}
                                << QStringList{"115200", "1200", "19200"};
    // The COM numbers come from the port list set below, so they are COM1 and COM3 as in
    // portsListsTheComNumbers.
    QTest::newRow("COM numbers") << QStringList{"qx57ctl", "--port", ""}
                                 << QStringList{"COM1", "COM3"};
    QTest::newRow("COM numbers after =")
        << QStringList{"qx57ctl", "--port", "=", "COM"} << QStringList{"COM1", "COM3"};
    QTest::newRow("options of apply")
        << QStringList{"qx57ctl", "apply", "a.ini", "--e"} << QStringList{"--each"};
    QTest::newRow("options of watch")
        << QStringList{"qx57ctl", "watch", "--c"} << QStringList{"--csv"};
    QTest::newRow("checks") << QStringList{"qx57ctl", "check", ""}
                            << QStringList{"polarity", "short", "types"};
    QTest::newRow("channel of a wiring check")
        << QStringList{"qx57ctl", "check", "short", ""} << QStringList{"1", "2"};
    QTest::newRow("options of check types")
        << QStringList{"qx57ctl", "check", "types", "--c"} << QStringList{"--channel"};
    QTest::newRow("after --channel")
        << QStringList{"qx57ctl", "check", "types", "--channel", ""} << QStringList{"1", "2"};
    // A channel already given leaves nothing more to offer.
    QTest::newRow("nothing after a channel")
        << QStringList{"qx57ctl", "check", "types", "--channel", "1", ""} << QStringList{};
    QTest::newRow("options of records")
        << QStringList{"qx57ctl", "records", "--s"} << QStringList{"--since", "--store"};
    // The tag's value is not taken for a command, so the command is still completed.
    QTest::newRow("no command taken from a tag") << QStringList{"qx57ctl", "--tag", "TT-1", "re"}
                                                 << QStringList{"read", "records", "report"};
    QTest::newRow("a tag is free text")
        << QStringList{"qx57ctl", "apply", "a.ini", "--tag", ""} << QStringList{};
    QTest::newRow("nothing after a whole read")
        << QStringList{"qx57ctl", "read", "all", ""} << QStringList{};
}

void TestCtlE2E::bashCompletes() {
    QFETCH(QStringList, words);
    QFETCH(QStringList, offered);
    if (QStandardPaths::findExecutable("bash").isEmpty())
        QSKIP("no bash");
    QProcess bash;
    // Same port list as in portsListsTheComNumbers, so COM1 and COM3 are offered.
    QProcessEnvironment env = CtlEnvironment(QStringLiteral("/dev/null,,/dev/zero"));
    // The program's directory goes first on PATH, so the completion script finds this build of
    // qx57ctl.
    env.insert("PATH", QFileInfo(CtlProgram()).absolutePath() + ':' + env.value("PATH"));
    bash.setProcessEnvironment(env);
    // Sources the completion file given as $1, fills COMP_WORDS from the remaining words and sets
    // COMP_CWORD to the last. It then calls _qx57ctl and prints COMPREPLY one entry per line.
    const QString script = QStringLiteral("source \"$1\"; shift; COMP_WORDS=(\"$@\"); "
                                          "COMP_CWORD=$(($# - 1)); _qx57ctl; "
                                          "printf '%s\\n' \"${COMPREPLY[@]}\"");
    const QString completion = QStringLiteral(QX57CTL_COMPLETION);
    // The "bash" after the script becomes $0, so the completion file is $1.
    bash.start("bash", QStringList{"--norc", "-c", script, "bash", completion} + words);
    QVERIFY(bash.waitForFinished(10000));
    QCOMPARE(bash.exitCode(), 0);
    QStringList got = Lines(bash.readAllStandardOutput());
    // Empty lines are dropped and the rest sorted, so the order the script gives does not matter.
    got.removeAll(QString());
    got.sort();
    QCOMPARE(got, offered);
}

void TestCtlE2E::watchWritesTheTrendColumns() {
    // Channel 1's sensor is broken, so its column shows an error while the others carry numbers.
    SimProcess sim(kModule + QStringList{"--open-sensor", "1"});
    QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
    // One run with --csv and one with --json against the same module.
    for (const bool json : {false, true}) {
        QProcess watch;
        watch.setProcessEnvironment(CtlEnvironment({}));
        QStringList args{"--port", sim.LinkPath(), "watch", "--interval", "0.3"};
        args << (json ? "--json" : "--csv");
        watch.start(CtlProgram(), args);
        QByteArray out;
        // Its result is not checked here; the size check below covers a short read.
        ReadLines(watch, out, 3, 10000);
        ::kill(static_cast<pid_t>(watch.processId()), SIGINT);
        QVERIFY(watch.waitForFinished(5000));
        QCOMPARE(watch.exitStatus(), QProcess::NormalExit);
        QCOMPARE(watch.exitCode(), 0);
        const QStringList lines = Lines(out + watch.readAllStandardOutput());
        QVERIFY(lines.size() >= 3);
        if (json) {
            // lines[1] is the first reading in the JSON run.
            const QJsonObject reading = JsonLine(lines[1]);
            QVERIFY(reading.value("ch1").isNull());
            QCOMPARE(reading.value("ch2").toDouble(), -3.5);
            QCOMPARE(reading.value("module_temp").toDouble(), 31.5);
            QVERIFY(QDateTime::fromString(reading.value("time").toString(), Qt::ISODateWithMs)
                        .isValid());
            continue;
        }
        // The CSV header, then one row per reading: time, channel 1, channel 2, module
        // temperature.
        QCOMPARE(lines[0], "时间,通道1(℃),通道2(℃),模块温度(℃)");
        const QStringList cells = lines[1].split(',');
        QCOMPARE(cells.mid(1), (QStringList{"错误", "-3.5", "31.5"}));
        QVERIFY(QDateTime::fromString(cells[0], Qt::ISODateWithMs).isValid());
        // A dot in the time shows milliseconds are present.
        QVERIFY(cells[0].contains('.'));
    }
}

void TestCtlE2E::findUsesTheWindowsSearch() {
    // The module answers only at 4800, so the search has to work through the rates.
    SimProcess sim(kModule + QStringList{"--baud", "4800"});
    QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
    QTemporaryDir dir;
    // The first entry does not exist; the module is COM2.
    const QString ports = dir.filePath("none") + "," + sim.LinkPath();
    // 60 s allowed, since the search tries each rate in turn.
    const CtlRun found = RunCtl({"find"}, ports, 60000);
    QCOMPARE(found.exit, 0);
    QCOMPARE(found.out, QStringList{"找到模块: COM2 (" + sim.LinkPath() + "), 波特率 4800"});
    // stderr reports progress, including the search of COM-2 starting at 300.
    QVERIFY(found.err.contains("开始检测: COM-2, 波特率 = 300"));
    const CtlRun json = RunCtl({"--json", "find"}, ports, 60000);
    QCOMPARE(JsonLine(json.out.value(0)).value("baud").toInt(), 4800);
    QCOMPARE(JsonLine(json.out.value(0)).value("port").toString(), "COM2");

    // No module anywhere: exit 3, the no-answer class, and nothing on stdout.
    const CtlRun none = RunCtl({"find"}, dir.filePath("none"), 60000);
    QCOMPARE(none.exit, 3);
    QVERIFY(none.out.isEmpty());
}

void TestCtlE2E::portChoiceAndTrace() {
    SimProcess sim(kModule);
    QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
    QTemporaryDir dir;
    // The one port present is taken; COM numbers come from QX57_PORTS.
    const QString ports = dir.filePath("gone") + "," + sim.LinkPath();
    CtlRun run = RunCtl({"--trace", "read", "ch1"}, ports);
    QCOMPARE(run.exit, 0);
    // The types follow, for the range check of the reading.
    QCOMPARE(run.err,
             (QStringList{"发送: 00 03 00 28 00 01 05 D3", "接收: 00 03 02 01 02 05 D5",
                          "发送: 00 03 02 58 00 02 45 B1", "接收: 00 03 04 00 00 00 00 EA F3"}));
    // COM numbers are taken in lower case too.
    QCOMPARE(RunCtl({"--port", "com2", "read", "ch1"}, ports).out,
             QStringList{"通道1温度: 25.8 ℃"});
    SimProcess other(kModule);
    QVERIFY2(other.Start(), qPrintable(other.ErrorString()));
    // Two ports present and none named is a usage error.
    run = RunCtl({"read", "ch1"}, sim.LinkPath() + "," + other.LinkPath());
    QCOMPARE(run.exit, 2);
    // No port present: exit 4.
    run = RunCtl({"read", "ch1"}, dir.filePath("gone"));
    QCOMPARE(run.exit, 4);
}

void TestCtlE2E::readWarnsOfReadingsOutsideTheTypesRange() {
    // Type B with a 25.8 reading, and type T with a 420 reading.
    SimProcess sim(kModule + QStringList{"--type1", "B", "--ch2", "420", "--type2", "T"});
    QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
    // A warning: the value as the module sent it, the status unchanged.
    CtlRun run = RunCtl({"--port", sim.LinkPath(), "read", "temps"});
    QCOMPARE(run.exit, 0);
    // The value is printed as sent and exit stays 0. Channel 1 is outside type B's working range;
    // channel 2 is beyond type T's table.
    QCOMPARE(run.out, (QStringList{"通道1温度: 25.8 ℃  超出B型工作范围 (600~1700℃)",
                                   "通道2温度: 420 ℃  不可能的读数: 超出T型分度范围 (-270~400℃)"}));
    run = RunCtl({"--port", sim.LinkPath(), "--json", "read", "ch2"});
    QCOMPARE(run.exit, 0);
    const QJsonObject ch2 = JsonLine(run.out.value(0));
    QCOMPARE(ch2.value("ch2").toDouble(), 420.0);
    QCOMPARE(ch2.value("ch2_range").toString(), "impossible");
    // Only the reading and its range: 2 keys.
    QCOMPARE(ch2.size(), 2);
    // Types alone carry no reading to check.
    QCOMPARE(RunCtl({"--port", sim.LinkPath(), "read", "types"}).out,
             (QStringList{"通道1类型: B", "通道2类型: T"}));
    QCOMPARE(RunCtl({"--port", sim.LinkPath(), "read", "module-temp"}).out,
             QStringList{"模块温度: 31.5 ℃"});
}

void TestCtlE2E::checkTypesTellsWhatTheOtherTypesWouldRead() {
    // A type J thermocouple at 300 ℃ on a channel set to K.
    SimProcess sim(kModule + QStringList{"--ch1", "300", "--wired1", "J"});
    QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
    CtlRun run = RunCtl({"--port", sim.LinkPath(), "check", "types", "--channel", "1"});
    QCOMPARE(run.exit, 0);
    // A header, then one line for each of the seven types other than the set K.
    QCOMPARE(run.out.size(), 8);
    // As K, the channel reads 390 ℃.
    QCOMPARE(run.out[0], "通道1: 设定K型, 读数 390 ℃, 模块温度 31.5 ℃, 端子电压 14.711 mV");
    QVERIFY2(run.out.contains("  J型: 300 ℃  在工作范围内"), qPrintable(run.Text()));
    // Type B has no reading for this input.
    QVERIFY2(run.out.contains("  B型: 无对应读数"), qPrintable(run.Text()));

    run = RunCtl({"--port", sim.LinkPath(), "check", "types", "--reference", "300"});
    // Exit 1 because K's 390 does not fit the 300 reference.
    QCOMPARE(run.exit, 1); // the set type does not fit the reference
    // The first type line is J's, which matches the reference.
    QCOMPARE(run.out.value(1), "  J型: 300 ℃  在工作范围内  与参考相差 0℃, 相符");
    QVERIFY2(run.out.contains("  读数与J型相符 (设定为K型)"), qPrintable(run.Text()));

    run = RunCtl({"--port", sim.LinkPath(), "--json", "check", "types", "--reference", "300"});
    // Without --channel, one JSON line for each channel.
    QCOMPARE(run.out.size(), 2);
    const QJsonObject ch1 = JsonLine(run.out[0]);
    QCOMPARE(ch1.value("channel").toInt(), 1);
    QCOMPARE(ch1.value("type").toString(), "K");
    QCOMPARE(ch1.value("reading").toDouble(), 390.0);
    QCOMPARE(ch1.value("voltage_mv").toDouble(), 14.711);
    // as_if holds the seven other types; B is null with its range `impossible`.
    QCOMPARE(ch1.value("as_if").toObject().size(), 7);
    QCOMPARE(ch1.value("as_if").toObject().value("J").toDouble(), 300.0);
    QVERIFY(ch1.value("as_if").toObject().value("B").isNull());
    QCOMPARE(ch1.value("as_if_range").toObject().value("B").toString(), "impossible");
    QCOMPARE(ch1.value("suggested").toString(), "J");
    const QJsonObject ch2 = JsonLine(run.out[1]);
    QCOMPARE(ch2.value("channel").toInt(), 2);
    // Channel 2 fits its set type, so no other type is suggested.
    QVERIFY(ch2.value("suggested").isNull());

    // A reference no type can be at is refused with the range there is.
    for (const auto& [reference, why] :
         {std::pair{"1e9", "超出各型热电偶的范围"}, std::pair{"-273.15", "超出各型热电偶的范围"},
          std::pair{"-300", "低于绝对零度"}}) {
        run = RunCtl({"--port", sim.LinkPath(), "check", "types", "--reference", reference});
        QCOMPARE(run.exit, 2);
        QVERIFY2(run.err.value(0).contains(QString::fromUtf8(why)) &&
                     run.err.value(0).contains("应在 -270 ~ 1820 ℃ 之间"),
                 qPrintable(run.Text()));
        QVERIFY(run.out.isEmpty());
    }
    // -270, the bottom of the stated range, is accepted.
    QVERIFY(RunCtl({"--port", sim.LinkPath(), "check", "types", "--reference", "-270"}).exit != 2);
}

void TestCtlE2E::wiringChecks_data() {
    // Each row gives the simulator options, the check and its channel, the exit code and how the
    // last line starts.
    QTest::addColumn<QStringList>("module");
    QTest::addColumn<QStringList>("check");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("result");
    QTest::newRow("short, settled at the module temperature")
        << QStringList{"--fault", "short=1"} << QStringList{"short", "1"} << 0
        << "短接检查: 通过: 读数与模块温度相差 "; // the last tenth: how far the short has settled
    // 80 - 31.5 = 48.5 away from the module temperature, beyond the allowed 3.5.
    QTest::newRow("short, a channel that reads something else")
        << QStringList{"--ch2", "80"} << QStringList{"short", "2"} << 1
        << "短接检查: 未通过: 读数与模块温度相差 +48.5℃ (允许 ±3.5℃)";
    // A broken input fails the short check with a wiring message.
    QTest::newRow("short, open input")
        << QStringList{"--open-sensor", "1"} << QStringList{"short", "1"} << 1
        << "短接检查: 未通过: 传感器断线, 检查短接线";
    // warm heats channel 2's input, and the polarity check passes.
    QTest::newRow("polarity, warmed") << QStringList{"--fault", "warm=2"}
                                      << QStringList{"polarity", "2"} << 0 << "极性检查: 通过";
    QTest::newRow("polarity, legs swapped")
        << QStringList{"--fault", "warm=1 reversed=1"} << QStringList{"polarity", "1"} << 1
        << "极性检查: 极性接反";
}

void TestCtlE2E::wiringChecks() {
    QFETCH(QStringList, module);
    QFETCH(QStringList, check);
    QFETCH(int, exit);
    QFETCH(QString, result);
    SimProcess sim(kModule + module);
    QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
    // Its standard input stays open, as at a terminal.
    QProcess run;
    run.setProcessEnvironment(CtlEnvironment({}));
    run.start(CtlProgram(), QStringList{"--port", sim.LinkPath(), "check"} + check);
    // Up to 45 s, as the check reads for a while before it decides.
    QVERIFY(run.waitForFinished(45000));
    QCOMPARE(run.exitCode(), exit);
    const QStringList lines = Lines(run.readAllStandardOutput());
    // At least a header, one timed reading and the result.
    QVERIFY2(lines.size() >= 3, qPrintable(lines.join('\n')));
    // The header names the check and the channel.
    QVERIFY(lines[0].startsWith((check[0] == "short" ? "短接检查" : "极性检查") +
                                QStringLiteral(" (通道%1): ").arg(check[1])));
    // Progress lines start with the time since the start, 0.0 s for the first.
    QVERIFY2(lines[1].startsWith("0.0 s  通道"), qPrintable(lines[1]));
    QVERIFY2(lines.last().startsWith(result), qPrintable(lines.last()));
}

void TestCtlE2E::wiringCheckStopsAtTheEndOfInput() {
    SimProcess sim(kModule);
    QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
    QProcess run;
    run.setProcessEnvironment(CtlEnvironment({}));
    // Channel 1 is not warmed, so the check cannot pass before input ends.
    run.start(CtlProgram(), {"--port", sim.LinkPath(), "--json", "check", "polarity", "1"});
    QByteArray out;
    // Two lines out, so the check is running when stdin is closed.
    QVERIFY(ReadLines(run, out, 2, 10000));
    run.closeWriteChannel();
    QVERIFY(run.waitForFinished(5000));
    // Stopped without a result: exit 1.
    QCOMPARE(run.exitCode(), 1);
    const QStringList lines = Lines(out + run.readAllStandardOutput());
    // The first JSON line is a reading, 25.8 as in kModule.
    QCOMPARE(JsonLine(lines[0]).value("reading").toDouble(), 25.8);
    const QJsonObject end = JsonLine(lines.last());
    QCOMPARE(end.value("check").toString(), "polarity");
    QCOMPARE(end.value("passed").toBool(), false);
    // The last line is the result, with `passed` false.
    QCOMPARE(end.value("result").toString(), "已中止, 没有结果");
}

// A QCoreApplication with no GUI; applicationPid above comes from it.
QTEST_GUILESS_MAIN(TestCtlE2E)
#include "tst_CtlE2E.moc"
