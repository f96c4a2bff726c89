// The link status without a window: how a reply ends a request, the words
// the technician reads, and the counters since the port was opened.
#include "AnswerRule.h"
#include "LinkStatus.h"
#include "TestBytes.h"

#include <QTest>

namespace {

// The request a command text stands for (03, 06).
ModbusRequest RequestOf(const QString& text) {
    // Reads the hex text as a bare request with no CRC. Byte 0 is the station, byte 1 the function
    // code, and the words at 2 and 4 are big-endian. For example, "00 06 01 F4 00 0F" gives
    // WriteOne(0x01F4, 0x000F) to station 0. The text must hold at least six bytes.
    const ByteArray b = ToBytes(HexBytes(text));
    const auto word = [&](std::size_t at) {
        // The high byte comes first: b[2] = 0x01 and b[3] = 0xF4 give 0x01F4.
        return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
    };
    // Only function 06 becomes a single-register write. Any other code is built as a read, with
    // word 4 as the register count.
    if (b[1] == ModbusFunction::kWriteRegister)
        return ModbusRequest::WriteOne(word(2), word(4), b[0]);
    return ModbusRequest::Read(word(2), word(4), b[0]);
}

} // namespace

class TestLinkStatus : public QObject {
    Q_OBJECT
private slots:
    // A burst after `sent`, judged by the answer rule, and the status it
    // gives after 476 ms.
    void repliesClassified_data() {
        QTest::addColumn<int>("pending");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("text");
        const int ch1 = int(RequestCode::ReadCh1);
        const int both = int(RequestCode::ReadBothTemps);
        const int module = int(RequestCode::ReadModuleTemp);
        const int write = int(RequestCode::Write);
        const QString readCh1 = QStringLiteral("00 03 00 28 00 01");
        const QString readBoth = QStringLiteral("00 03 00 28 00 02");
        const QString offset = QStringLiteral("00 06 01 F4 00 0F");
        auto row = [](const char* tag, int pending, const QString& sent, const QByteArray& reply,
                      const char* text) {
            QTest::newRow(tag) << pending << sent << reply << QString::fromUtf8(text);
        };
        // Framed adds the CRC, so the reply is a whole, valid frame. Only the normal texts carry
        // the 476 ms set below.
        row("normal read", ch1, readCh1, Framed("00 03 02 00 FD"), "正常 476 ms");
        row("confirmed write", write, offset, Framed(offset), "正常 476 ms, 已写入 通道1偏移 1.5");
        row("write answered with another value", write, offset, Framed("00 06 01 F4 00 10"),
            "未确认: 模块确认的值与写入的不同 (收到 8 字节)");
        // The data is right, but two zero bytes stand where the CRC belongs. All seven bytes count
        // in "收到 7 字节".
        row("bad CRC", ch1, readCh1, HexBytes("00 03 02 00 FD 00 00"),
            "应答有误: CRC 错误 (收到 7 字节)");
        row("two bytes", ch1, readCh1, HexBytes("00 03"), "应答有误: 长度不符 (收到 2 字节)");
        row("another station", ch1, readCh1, Framed("07 03 02 00 FD"),
            "应答有误: 地址不符, 收到站号 7 的帧 (收到 7 字节)");
        row("noise", ch1, readCh1, HexBytes("FF FF FF"), "应答有误: 无法识别 (收到 3 字节)");
        row("refused 01", ch1, readCh1, Framed("00 83 01"), "模块拒绝: 01 功能码不支持");
        row("refused 02", ch1, readCh1, Framed("00 83 02"), "模块拒绝: 02 寄存器地址无效");
        row("refused 03", write, offset, Framed("00 86 03"), "模块拒绝: 03 数据值无效");
        row("refused 04", ch1, readCh1, Framed("00 83 04"), "模块拒绝: 04 模块故障");
        row("refused 0B", ch1, readCh1, Framed("00 83 0B"), "模块拒绝: 异常码 0B");
        // The CRC is valid, but byte count 02 answers a two-register read, so it is judged a
        // length fault.
        row("one register for two", both, readBoth, Framed("00 03 02 00 FD"),
            "应答有误: 长度不符 (收到 7 字节)");
        // The rows show F8 00 in a register as a broken sensor, named per channel; 00 FD in
        // channel 1 still reads normally.
        row("channel 2 open", both, readBoth, Framed("00 03 04 00 FD F8 00"), "传感器断线: 通道2");
        row("both open", both, readBoth, Framed("00 03 04 F8 00 F8 00"),
            "传感器断线: 通道1, 通道2");
        row("module sensor", module, "00 03 00 05 00 01", Framed("00 03 02 F8 00"),
            "传感器断线: 模块温度");
    }
    void repliesClassified() {
        QFETCH(int, pending);
        QFETCH(QString, sent);
        QFETCH(QByteArray, reply);
        QFETCH(QString, text);
        Q_UNUSED(pending);
        const ModbusRequest request = RequestOf(sent);
        // The whole burst is judged against the request built from its command text.
        AnswerSearch judged = FindAnswer(request, ToBytes(reply), false, true);
        // Fixed here so the normal texts come out as "476 ms" on every run.
        judged.outcome.ms = 476;
        QCOMPARE(OutcomeText(judged.outcome), text);
    }

    void countersSinceTheOpen() {
        using Kind = LinkOutcome::Kind;
        LinkStatus status;
        int changes = 0;
        connect(&status, &LinkStatus::Changed, [&] { ++changes; });
        // Each of the eight requests is sent, then recorded. Normal counts twice, NoAnswer once,
        // and the other five kinds count as errors, giving {8, 2, 1, 5}.
        for (const Kind kind :
             {Kind::Normal, Kind::NoAnswer, Kind::OnlyEcho, Kind::BadAnswer, Kind::Refused,
              Kind::Unconfirmed, Kind::SensorBreak, Kind::Normal}) {
            status.Sent();
            status.Record({kind});
        }
        // The port goes with nothing on the line: said, not counted.
        status.LineLost();
        QCOMPARE(status.Counters(), (LinkCounters{8, 2, 1, 5}));
        QCOMPARE(status.CountersText(), QStringLiteral("请求 8  正常 2  无应答 1  错误 5"));
        QCOMPARE(status.Text(), QStringLiteral("串口已断开"));
        // This matches one Changed for each Sent and each Record (8 + 8) plus one for LineLost:
        // 17.
        QCOMPARE(changes, 17);
        // A request the port took with it ends as an error: the counts add up.
        status.Sent();
        status.Record({Kind::PortLost});
        // PortLost counts as an error, so requests still equal normal plus no-answer plus errors:
        // 9 = 2 + 1 + 6.
        QCOMPARE(status.Counters(), (LinkCounters{9, 2, 1, 6}));
        QCOMPARE(status.Text(), QStringLiteral("串口已断开"));
        // Opening again zeroes every counter and clears the status text.
        status.Opened();
        QCOMPARE(status.Counters(), LinkCounters{});
        QVERIFY(status.Text().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestLinkStatus)
#include "tst_LinkStatus.moc"
