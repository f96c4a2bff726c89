// The request cycle on the fake serial library: frames out, bursts in,
// the reply timer, the checks and the monitor entries.
#include "CycleRig.h"
#include "RegisterMap.h"
#include "TestBytes.h"

#include <QtTest>

namespace {

// 00 03 02 01 02 with its CRC: channel 1 at 25.8 degrees.
const char* const kReply258 = "00 03 02 01 02 05 D5";

// What a field was given to show.
struct Shown {
    Field field;
    QString text;

    bool operator==(const Shown&) const = default;
};

struct RecordingView : RequestCycleView {
    QStringList monitor;
    std::vector<Shown> updates;
    QStringList order; // "fields" / "monitor", as the calls came

    void AppendMonitor(const QString& text) override {
        monitor << text;
        order << QStringLiteral("monitor");
    }
    void BlankFields(const std::vector<Field>& fields) override {
        for (const Field field : fields)
            updates.push_back({field, BlankText(field)});
        order << QStringLiteral("fields");
    }
    void ApplyFieldUpdates(const std::vector<FieldUpdate>& batch) override {
        for (const FieldUpdate& update : batch)
            updates.push_back({update.field, FieldText(update)});
        order << QStringLiteral("fields");
    }
    void ShowMessage(const QString& text) override { messages << text; }
    QStringList messages;
    QStringList Received() const { return monitor.filter(QStringLiteral("接收: ")); }
    // The entries that show an answer, not bytes skipped.
    QStringList Answers() const {
        QStringList answers;
        for (const QString& entry : Received())
            if (!entry.contains(QStringLiteral("(不是应答")))
                answers << entry;
        return answers;
    }
};

// The write a command text stands for (06, 10).
ModbusRequest RequestOf(const QString& text) {
    const ByteArray b = ToBytes(HexBytes(text));
    const auto word = [&](std::size_t at) {
        return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
    };
    if (b[1] == ModbusFunction::kWriteRegister)
        return ModbusRequest::WriteOne(word(2), word(4));
    std::vector<std::uint16_t> values;
    for (std::size_t at = 7; at + 1 < b.size(); at += 2)
        values.push_back(word(at));
    return ModbusRequest::WriteMany(word(2), values);
}

struct Rig : CycleRig<RecordingView> {
    void Open() { QCOMPARE(comm.OpenComm(1, 9600), cComm::kOpened); }

    void Read(RequestCode code) { cycle.Read(*FindReadRequest(code)); }
};

} // namespace

class TestRequestCycle : public QObject {
    Q_OBJECT
private slots:
    void readSendsFrameAfterBlankingItsFields() {
        Rig rig;
        rig.Open();
        rig.Read(RequestCode::ReadCh1);
        QCOMPARE(rig.cycle.PendingCmd, RequestCode::ReadCh1);
        QCOMPARE(rig.lib.written, HexBytes("00 03 00 28 00 01 05 D3"));
        QCOMPARE(rig.view.monitor,
                 QStringList{QStringLiteral("发送: \r\n00 03 00 28 00 01 05 D3")});
        QCOMPARE(rig.view.updates,
                 (std::vector<Shown>{{Field::Ch1Temperature, QStringLiteral(" ")}}));
        QCOMPARE(rig.view.order, (QStringList{"fields", "monitor"}));
    }

    void readWithPortClosedShowsMessageAndSendsNothing() {
        Rig rig;
        rig.Read(RequestCode::ReadModuleTemp);
        QCOMPARE(rig.view.messages, QStringList{QStringLiteral("串口未打开!")});
        QVERIFY(rig.lib.written.isEmpty());
        QVERIFY(rig.view.monitor.isEmpty());
        // The request stays recorded and its field blank.
        QCOMPARE(rig.cycle.PendingCmd, RequestCode::ReadModuleTemp);
        QCOMPARE(rig.view.updates, (std::vector<Shown>{{Field::ModuleTemperature, QString()}}));
    }

    void validReplyIsDecodedThenLoggedWhenTheReplyTimerFires() {
        Rig rig;
        rig.Open();
        rig.Read(RequestCode::ReadCh1);
        rig.lib.Queue(HexBytes(kReply258));
        // Read at once, end of burst at 100 ms, reply timer due at 400 ms.
        rig.Run(399);
        QVERIFY(rig.view.Received().isEmpty());
        rig.Run(1);
        QCOMPARE(rig.view.Received(), QStringList{QStringLiteral("接收: \r\n") + kReply258});
        QCOMPARE(rig.view.updates.back(), (Shown{Field::Ch1Temperature, QStringLiteral("25.8")}));
        QCOMPARE(rig.view.order, (QStringList{"fields", "monitor", "fields", "monitor"}));
        QCOMPARE(rig.cycle.arrRecv, (ByteArray{0x00, 0x03, 0x02, 0x01, 0x02, 0x05, 0xD5}));
        QVERIFY(!rig.replyTimer.Enabled());
        QCOMPARE(rig.cycle.PendingCmd, RequestCode::ReadCh1); // never reset after a reply
    }

    void replyToWriteIsOnlyLogged() {
        Rig rig;
        rig.Open();
        rig.cycle.Write(ModbusRequest::WriteOne(0x0001, 0x0005));
        QCOMPARE(rig.cycle.PendingCmd, RequestCode::Write);
        rig.lib.Queue(rig.lib.written); // the module echoes a write
        rig.Run(600);
        QVERIFY(rig.view.updates.empty());
        QCOMPARE(rig.view.Received().size(), 1);
    }

    void rejectedBursts_data() {
        QTest::addColumn<QByteArray>("burst");
        QTest::newRow("one byte") << HexBytes("00");
        QTest::newRow("two bytes") << HexBytes("00 03");
        QTest::newRow("CRC of another frame") << HexBytes("00 03 02 01 02 05 D6");
        QTest::newRow("valid reply with a byte lost") << HexBytes("00 03 02 01 05 D5");
    }
    void rejectedBursts() {
        QFETCH(QByteArray, burst);
        Rig rig;
        rig.Open();
        rig.Read(RequestCode::ReadCh1);
        const std::vector<Shown> blanks = rig.view.updates;
        rig.lib.Queue(burst);
        rig.Run(600);
        QVERIFY(rig.view.Received().isEmpty());
        QCOMPARE(rig.view.updates, blanks);
        QVERIFY(rig.view.messages.isEmpty());
    }

    void burstsCloserThanTheReplyIntervalAreOneReply() {
        Rig rig;
        rig.Open();
        rig.Read(RequestCode::ReadCh1);
        rig.lib.Queue(HexBytes("00 03 02"));
        rig.Run(200);
        rig.lib.Queue(HexBytes("01 02 05 D5"));
        rig.Run(1000);
        QCOMPARE(rig.view.Received(), QStringList{QStringLiteral("接收: \r\n") + kReply258});
        QCOMPARE(rig.view.updates.back(), (Shown{Field::Ch1Temperature, QStringLiteral("25.8")}));
    }

    void silentWhileAutoFindOwnsThePort() {
        Rig rig;
        rig.Open();
        rig.Read(RequestCode::ReadCh1);
        rig.cycle.PendingCmd = RequestCode::AutoDetect;
        rig.lib.Queue(HexBytes(kReply258));
        rig.Run(600);
        QVERIFY(!rig.replyTimer.Enabled()); // the end of burst armed nothing
        // A tick delivered anyway (the search drives this timer) only
        // switches the timer off.
        rig.replyTimer.SetEnabled(true);
        rig.replyTimer.Fire();
        QVERIFY(!rig.replyTimer.Enabled());
        QCOMPARE(rig.comm.DataLen(), 7); // left for whoever fetches next
        QVERIFY(rig.view.Received().isEmpty());
    }

    void staleBytesNeverSpoilTheNextReply_data() {
        QTest::addColumn<int>("msAfterStaleBytes");
        QTest::newRow("still in the system") << -1;
        QTest::newRow("read, burst open") << 50;
        QTest::newRow("burst ended, reply timer armed") << 250;
    }
    void staleBytesNeverSpoilTheNextReply() {
        QFETCH(int, msAfterStaleBytes);
        Rig rig;
        rig.Open();
        const QByteArray stale = HexBytes("84 18 00"); // the tail of some earlier burst
        if (msAfterStaleBytes < 0)
            rig.lib.incoming.push_back(stale);
        else
            rig.lib.Queue(stale);
        rig.Run(std::max(msAfterStaleBytes, 0));
        rig.Read(RequestCode::ReadCh1);
        // The reply trickles in a byte at a time, as at 300 baud.
        std::uint32_t at = 0;
        for (const char byte : HexBytes(kReply258))
            rig.ticks.After(at += 33, [&rig, byte] { rig.lib.Queue(QByteArray(1, byte)); });
        rig.Run(1500);
        QCOMPARE(rig.view.Received(), QStringList{QStringLiteral("接收: \r\n") + kReply258});
        QCOMPARE(rig.view.updates.back(), (Shown{Field::Ch1Temperature, QStringLiteral("25.8")}));
    }

    // The adapter hands back the request, then the module answers.
    void echoingAdapter_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<RequestCode>("code");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("read channel 1")
            << "00 03 00 28 00 01" << RequestCode::ReadCh1 << HexBytes(kReply258);
        // Identical to its request: only the second copy is the module's.
        QTest::newRow("write one register")
            << "00 06 01 F4 00 05" << RequestCode::Write << HexBytes("00 06 01 F4 00 05 08 16");
        QTest::newRow("write two registers")
            << "00 10 01 F4 00 02 04 00 05 FF FB" << RequestCode::Write
            << HexBytes("00 10 01 F4 00 02 00 17");
    }
    void echoingAdapter() {
        QFETCH(QString, command);
        QFETCH(RequestCode, code);
        QFETCH(QByteArray, answer);
        Rig rig;
        rig.Open();
        rig.lib.onWrite = [&](int, const QByteArray& frame) { rig.lib.Queue(frame + answer); };
        if (code == RequestCode::Write)
            rig.cycle.Write(RequestOf(command));
        else
            rig.Read(code);
        rig.Run(600);
        // The copy is shown too, marked as the adapter's.
        QCOMPARE(rig.view.Received(),
                 (QStringList{QStringLiteral("接收: \r\n") + HexText(Framed(command)) +
                                  QStringLiteral(" (不是应答: 适配器回送的请求)"),
                              QStringLiteral("接收: \r\n") + HexText(answer)}));
        if (code == RequestCode::ReadCh1)
            QCOMPARE(rig.view.updates.back(),
                     (Shown{Field::Ch1Temperature, QStringLiteral("25.8")}));
    }

    // What comes back for a request: "copy" is the request itself, "copy+copy"
    // an adapter's copy and the module's answer identical to it, otherwise a
    // command text that goes back with its CRC. A port that "echoed" handed
    // back a read's copy before the read's answer earlier on.
    void copiesAndConfirmedWrites_data() {
        QTest::addColumn<bool>("echoed");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("logged");
        QTest::addColumn<bool>("confirmed");
        const QString read = QStringLiteral("00 03 00 28 00 01");
        const QString writeOne = QStringLiteral("00 06 01 F4 00 05");
        const QString writeAll = QStringLiteral("00 10 01 F4 00 02 04 00 05 FF FB");
        auto row = [](const char* tag, bool echoed, const QString& command, const char* reply,
                      bool logged, bool confirmed) {
            QTest::newRow(tag) << echoed << command << QString(reply) << logged << confirmed;
        };
        row("read: lone copy", false, read, "copy", false, false);
        row("write-all: lone copy", false, writeAll, "copy", false, false);
        row("06 write: lone copy, port not known to echo", false, writeOne, "copy", true, true);
        row("06 write: lone copy, port echoed", true, writeOne, "copy", false, false);
        row("06 write: copy and answer, port echoed", true, writeOne, "copy+copy", true, true);
        row("write-all answered", false, writeAll, "00 10 01 F4 00 02", true, true);
        row("06 write refused", false, writeOne, "00 86 02", true, false);
        // Not the answer: the request waits for its reply window (the queue's).
        row("06 write answered with another value", false, writeOne, "00 06 01 F4 00 06", false,
            false);
    }
    void copiesAndConfirmedWrites() {
        QFETCH(bool, echoed);
        QFETCH(QString, command);
        QFETCH(QString, reply);
        QFETCH(bool, logged);
        QFETCH(bool, confirmed);
        Rig rig;
        rig.Open();
        QList<QByteArray> confirmations;
        connect(&rig.cycle, &RequestCycle::WriteConfirmed, [&](const ModbusRequest& request) {
            confirmations << ToQByteArray(request.Frame());
        });
        if (echoed) {
            rig.lib.onWrite = [&](int, const QByteArray& frame) {
                rig.lib.Queue(frame + HexBytes(kReply258));
            };
            rig.Read(RequestCode::ReadCh1);
            rig.Run(600);
            QCOMPARE(rig.view.Answers().size(), 1);
            rig.view.monitor.clear();
        }
        rig.lib.onWrite = [&](int, const QByteArray& frame) {
            rig.lib.Queue(reply == "copy"        ? frame
                          : reply == "copy+copy" ? frame + frame
                                                 : Framed(reply));
        };
        if (command.startsWith(QStringLiteral("00 03")))
            rig.Read(RequestCode::ReadCh1);
        else
            rig.cycle.Write(RequestOf(command));
        rig.Run(600);
        QCOMPARE(rig.view.Answers().size(), logged ? 1 : 0);
        QCOMPARE(confirmations,
                 confirmed ? QList<QByteArray>{Framed(command)} : QList<QByteArray>{});
    }

    // The echo is remembered per open port: closed and opened again, the
    // port may have another adapter.
    void echoForgottenWhenThePortReopens() {
        Rig rig;
        rig.Open();
        rig.lib.onWrite = [&](int, const QByteArray& frame) { rig.lib.Queue(frame + frame); };
        rig.cycle.Write(ModbusRequest::WriteOne(0x0001, 0x0005));
        rig.Run(600);
        QVERIFY(rig.comm.Echo().PortEchoes());
        rig.comm.CloseComm();
        rig.Open();
        rig.lib.onWrite = [&](int, const QByteArray& frame) { rig.lib.Queue(frame); };
        rig.cycle.Write(ModbusRequest::WriteOne(0x0001, 0x0005));
        rig.Run(600);
        QCOMPARE(rig.view.Answers().size(), 2);
    }

    void frameThatDidNotGoOutIsNotLogged() {
        Rig rig;
        rig.Open();
        rig.lib.writeResult = 0; // nothing left within the write timeout
        rig.Read(RequestCode::ReadCh1);
        QVERIFY(rig.view.monitor.isEmpty());
        QVERIFY(rig.view.messages.isEmpty());

        // The adapter is pulled out: the write finds it gone and the port closed.
        rig.lib.writeResult.reset();
        rig.lib.gone = {1};
        rig.Read(RequestCode::ReadCh1);
        QVERIFY(!rig.comm.PortOpen());
        QVERIFY(rig.view.monitor.isEmpty());
        QCOMPARE(rig.view.messages, QStringList{QStringLiteral("串口未打开!")});
        QVERIFY(rig.lib.written.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRequestCycle)
#include "tst_RequestCycle.moc"
