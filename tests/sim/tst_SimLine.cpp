// The virtual module driven over its pseudo-terminal with the project's own
// codec, as the tool's side of the cable would.

#include "FrameCodec.h"
#include "SimProcess.h"
#include "TestBytes.h"
#include "TestLine.h"

#include <QSerialPort>
#include <QtTest>
#include <csignal>
#include <memory>

namespace {

// A module with every register away from its default.
// clang-format off
const QStringList kKnownState{
    "--no-drift", "--station", "7",
    "--ch1", "25.8", "--ch2", "-3.5", "--module-temp", "30.1",
    "--offset1", "1.5", "--offset2", "-0.5",
    "--type1", "N", "--type2", "R"};
// clang-format on

constexpr int kQuietMs = 300; // long past any answer at 9600 baud

} // namespace

// Each test starts its own simulator through Connect, and cleanup ends it, so register changes
// never carry over from one test to the next.
class SimLineTest : public QObject {
    Q_OBJECT

private:
    // A started simulator and the tool's side of its line at `rate`.
    bool Connect(const QStringList& args, int rate = 9600) {
        // Assigning to sim_ destroys any simulator that was already held.
        sim_ = StartSimOnLine(args, line_, rate);
        return sim_ != nullptr;
    }
    void SetFaults(const QString& text) {
        QVERIFY2(sim_->SetFaults(text), qPrintable(sim_->ErrorString()));
    }

    std::unique_ptr<SimProcess> sim_;
    TestLine line_;

private slots:
    // QtTest runs this after every test function and after each data row, closing the tool's side
    // of the line before the simulator is destroyed.
    void cleanup() {
        line_.Close();
        sim_.reset();
    }

    // The replies follow from kKnownState: 00 07 is station 7, 01 2D is 301 (30.1), 01 11 is 273
    // (25.8 + 1.5), FF D8 is -40 (-3.5 - 0.5), and the offsets read back as 00 0F (15) and FF FB
    // (-5).
    void readsEveryRegisterGroup_data() {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("reply"); // without CRC
        QTest::newRow("probe block 0000-0004") << "00 03 00 00 00 05"
                                               << "00 03 0A 00 57 00 07 01 02 00 05 00 00";
        QTest::newRow("0000-0005 in one read") << "00 03 00 00 00 06"
                                               << "00 03 0C 00 57 00 07 01 02 00 05 00 00 01 2D";
        QTest::newRow("station") << "00 03 00 01 00 01"
                                 << "00 03 02 00 07";
        QTest::newRow("baud code") << "00 03 00 03 00 01"
                                   << "00 03 02 00 05";
        QTest::newRow("module temperature") << "00 03 00 05 00 01"
                                            << "00 03 02 01 2D";
        QTest::newRow("channel 1 = sensor + offset") << "00 03 00 28 00 01"
                                                     << "00 03 02 01 11";
        QTest::newRow("both channels") << "00 03 00 28 00 02"
                                       << "00 03 04 01 11 FF D8";
        QTest::newRow("channel 2 offset") << "00 03 01 F5 00 01"
                                          << "00 03 02 FF FB";
        QTest::newRow("both offsets") << "00 03 01 F4 00 02"
                                      << "00 03 04 00 0F FF FB";
        QTest::newRow("both types") << "00 03 02 58 00 02"
                                    << "00 03 04 00 07 00 02";
        // A request sent to the module's own station number, 07, gets the same answer as one sent
        // to 00.
        QTest::newRow("own station address") << "07 03 00 28 00 01"
                                             << "07 03 02 01 11";
    }
    void readsEveryRegisterGroup() {
        QFETCH(QString, request);
        QFETCH(QString, reply);
        QVERIFY(Connect(kKnownState));
        const ByteArray expected = FramedBytes(reply);
        // Comparing hex text rather than raw bytes makes a mismatch print readably.
        QCOMPARE(HexText(line_.Ask(request, expected.size())), HexText(expected));
    }

    // Each row writes a value, expects the acknowledgement shown, and then reads back a register
    // that shows the effect.
    void writesTakeEffect_data() {
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("writeReply");
        QTest::addColumn<QString>("readBack");
        QTest::addColumn<QString>("readReply");
        // FF F1 is -15, so channel 1 reads 25.8 - 1.5 = 24.3, which is 00 F3 (243).
        QTest::newRow("channel 1 offset moves the reading") << "00 06 01 F4 FF F1"
                                                            << "00 06 01 F4 FF F1"
                                                            << "00 03 00 28 00 01"
                                                            << "00 03 02 00 F3";
        QTest::newRow("channel 2 offset") << "00 06 01 F5 00 7F"
                                          << "00 06 01 F5 00 7F"
                                          << "00 03 01 F4 00 02"
                                          << "00 03 04 00 0F 00 7F";
        // The offsets become 15 and -15, so channel 1 stays at 01 11 (27.3) while channel 2 reads
        // -3.5 - 1.5 = -5.0, which is FF CE (-50).
        QTest::newRow("both offsets with 10") << "00 10 01 F4 00 02 04 00 0F FF F1"
                                              << "00 10 01 F4 00 02"
                                              << "00 03 00 28 00 02"
                                              << "00 03 04 01 11 FF CE";
        QTest::newRow("channel 1 type") << "00 06 02 58 00 03"
                                        << "00 06 02 58 00 03"
                                        << "00 03 02 58 00 02"
                                        << "00 03 04 00 03 00 02";
        QTest::newRow("channel 2 type") << "00 06 02 59 00 00"
                                        << "00 06 02 59 00 00"
                                        << "00 03 02 58 00 02"
                                        << "00 03 04 00 07 00 00";
        QTest::newRow("both types with 10") << "00 10 02 58 00 02 04 00 00 00 07"
                                            << "00 10 02 58 00 02"
                                            << "00 03 02 58 00 02"
                                            << "00 03 04 00 00 00 07";
        QTest::newRow("station: answers at the new address at once") << "00 06 00 01 00 0C"
                                                                     << "00 06 00 01 00 0C"
                                                                     << "0C 03 00 01 00 01"
                                                                     << "0C 03 02 00 0C";
    }
    void writesTakeEffect() {
        QFETCH(QString, write);
        QFETCH(QString, writeReply);
        QFETCH(QString, readBack);
        QFETCH(QString, readReply);
        QVERIFY(Connect(kKnownState));
        const ByteArray ack = FramedBytes(writeReply);
        QCOMPARE(HexText(line_.Ask(write, ack.size())), HexText(ack));
        const ByteArray value = FramedBytes(readReply);
        QCOMPARE(HexText(line_.Ask(readBack, value.size())), HexText(value));
    }

    // Writing station 12 at address 07 gets its 8-byte acknowledgement; after that, address 07
    // gets no answer, while address 00 still does and reads 12 back.
    void oldStationAddressGoesQuiet() {
        QVERIFY(Connect(kKnownState));
        QCOMPARE(line_.Ask("07 06 00 01 00 0C", 8).size(), 8u);
        QVERIFY(line_.Ask("07 03 00 01 00 01", 1, kQuietMs).empty());
        QCOMPARE(HexText(line_.Ask("00 03 00 01 00 01", 7)), HexText(Framed("00 03 02 00 0C")));
    }

    // Each request must get the exception reply shown, and none of them may change a register.
    void exceptions_data() {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("reply");
        QTest::newRow("function 04") << "00 04 00 28 00 01"
                                     << "00 84 01";
        QTest::newRow("function 2B") << "00 2B 0E 01 00"
                                     << "00 AB 01";
        QTest::newRow("read past the map") << "00 03 00 06 00 01"
                                           << "00 83 02";
        QTest::newRow("read running into a gap") << "00 03 00 27 00 02"
                                                 << "00 83 02";
        QTest::newRow("read 0 registers") << "00 03 00 28 00 00"
                                          << "00 83 03";
        QTest::newRow("read 126 registers") << "00 03 00 00 00 7E"
                                            << "00 83 03";
        QTest::newRow("write a temperature") << "00 06 00 28 00 01"
                                             << "00 86 02";
        QTest::newRow("write the model word") << "00 06 00 00 00 01"
                                              << "00 86 02";
        QTest::newRow("write outside the map") << "00 06 12 34 00 01"
                                               << "00 86 02";
        QTest::newRow("type 8") << "00 06 02 58 00 08"
                                << "00 86 03";
        QTest::newRow("baud code 12") << "00 06 00 03 00 0C"
                                      << "00 86 03";
        QTest::newRow("10: byte count not 2 x quantity") << "00 10 01 F4 00 02 02 00 01"
                                                         << "00 90 03";
        QTest::newRow("10: over a read-only register") << "00 10 00 00 00 02 04 00 01 00 01"
                                                       << "00 90 02";
        QTest::newRow("10: second type out of range") << "00 10 02 58 00 02 04 00 01 00 09"
                                                      << "00 90 03";
    }
    // The three read-backs after every row compare against kKnownState, so a refused
    // multi-register write that changed only its first register would still fail the test.
    void exceptions() {
        QFETCH(QString, request);
        QFETCH(QString, reply);
        QVERIFY(Connect(kKnownState));
        const ByteArray expected = FramedBytes(reply);
        QCOMPARE(HexText(line_.Ask(request, expected.size())), HexText(expected));
        // A refused write leaves every register as it was.
        QCOMPARE(HexText(line_.Ask("00 03 00 00 00 06", 17)),
                 HexText(Framed("00 03 0C 00 57 00 07 01 02 00 05 00 00 01 2D")));
        QCOMPARE(HexText(line_.Ask("00 03 01 F4 00 02", 9)),
                 HexText(Framed("00 03 04 00 0F FF FB")));
        QCOMPARE(HexText(line_.Ask("00 03 02 58 00 02", 9)),
                 HexText(Framed("00 03 04 00 07 00 02")));
    }

    // The bad CRC row is written out in full rather than through Framed, so its last two bytes are
    // not a computed CRC.
    void framesThatGetNoAnswer_data() {
        QTest::addColumn<QString>("frame"); // complete, as sent
        QTest::newRow("bad CRC") << "00 03 00 28 00 01 05 D4";
        QTest::newRow("another station") << HexText(Framed("05 03 00 28 00 01"));
        // The tool's "set all types" frame: quantity 8, byte count 16, four
        // data bytes; it never completes, and silence drops it.
        QTest::newRow("10 shorter than its byte count")
            << HexText(Framed("00 10 02 58 00 08 10 00 00 00 07"));
    }
    // The trailing reads show that the dropped frame left neither a partial buffer nor a register
    // change behind.
    void framesThatGetNoAnswer() {
        QFETCH(QString, frame);
        QVERIFY(Connect(kKnownState));
        // The row's bytes are sent exactly as given; nothing is added to them.
        line_.Write(ToBytes(HexBytes(frame)));
        QVERIFY(line_.Read(1, kQuietMs).empty());
        // After the silence the module hears the next frame.
        QCOMPARE(HexText(line_.Ask("00 03 00 28 00 01", 7)), HexText(Framed("00 03 02 01 11")));
        QCOMPARE(HexText(line_.Ask("00 03 02 58 00 02", 9)),
                 HexText(Framed("00 03 04 00 07 00 02")));
    }

    void answersOnlyAtItsOwnRate_data() {
        QTest::addColumn<int>("moduleRate");
        QTest::addColumn<int>("wrongRate");
        QTest::newRow("9600, line at 4800") << 9600 << 4800;
        QTest::newRow("9600, line at 19200") << 9600 << 19200;
        QTest::newRow("300, line at 600") << 300 << 600;
        QTest::newRow("115200, line at 57600") << 115200 << 57600;
    }
    // The line first runs at the wrong rate and the module must stay silent; only once the line is
    // switched to the module's rate does a valid 15-byte reply come back.
    void answersOnlyAtItsOwnRate() {
        QFETCH(int, moduleRate);
        QFETCH(int, wrongRate);
        QVERIFY(Connect({"--baud", QString::number(moduleRate)}, wrongRate));
        QVERIFY(line_.Ask("00 03 00 00 00 05", 1, kQuietMs).empty());
        QVERIFY(line_.SetRate(moduleRate));
        // At 300 baud and 10 bits a byte, the 8-byte request and 15-byte reply take about 767 ms
        // on the wire, well inside 3000 ms.
        const ByteArray reply = line_.Ask("00 03 00 00 00 05", 15, 3000);
        QCOMPARE(reply.size(), 15u);
        QVERIFY(CheckCRC(reply, 15));
    }

    // 56000 has no termios constant; a serial library sets it as a custom
    // rate, and the module must still recognise it.
    void answersAtItsNonStandardRate() {
        // TestLine cannot set 56000, since SpeedOf has no constant for it, so this test drives the
        // link through QSerialPort instead.
        sim_ = std::make_unique<SimProcess>(QStringList{"--baud", "56000"});
        QVERIFY2(sim_->Start(), qPrintable(sim_->ErrorString()));
        QSerialPort port(sim_->LinkPath());
        QVERIFY(port.open(QIODevice::ReadWrite));
        const QByteArray wire = Framed("00 03 00 00 00 05");
        const auto ask = [&](int rate) {
            port.setBaudRate(rate);
            port.write(wire);
            port.waitForBytesWritten(1000);
            QByteArray reply;
            while (reply.size() < 15 && port.waitForReadyRead(kQuietMs))
                reply += port.readAll();
            return reply;
        };
        // 57600 is the nearest standard rate, and a request sent at it must get no reply.
        QVERIFY(ask(57600).isEmpty());
        QCOMPARE(ask(56000).size(), 15);
    }

    void baudChangeTakesEffectAfterItsReply() {
        QVERIFY(Connect({"--baud", "1200"}, 1200));
        // Code 11 = 115200. The echo still leaves at 1200 baud: 8 bytes take
        // 67 ms on the wire, where at 115200 they would take under 1 ms.
        const ByteArray ack = line_.Ask("00 06 00 03 00 0B", 8, 3000);
        QCOMPARE(HexText(ack), HexText(Framed("00 06 00 03 00 0B")));
        // Arrival times are recorded per read chunk, so the span measured here can be shorter than
        // the full wire time; 40 ms is still far above the under 1 ms a reply at 115200 would
        // span.
        QVERIFY2(line_.ArrivalTimes().back() - line_.ArrivalTimes().front() >=
                     std::chrono::milliseconds(40),
                 "the reply was not sent at the old rate");
        // After its acknowledgement the module listens at 115200, so a request still sent at 1200
        // gets nothing.
        QVERIFY(line_.Ask("00 03 00 03 00 01", 1, kQuietMs).empty());
        QVERIFY(line_.SetRate(115200));
        QCOMPARE(HexText(line_.Ask("00 03 00 03 00 01", 7)), HexText(Framed("00 03 02 00 0B")));
    }

    void replyTakesItsTimeOnTheWire() {
        QVERIFY(Connect({"--baud", "1200"}, 1200));
        const ByteArray reply = line_.Ask("00 03 00 00 00 05", 15, 3000);
        QCOMPARE(reply.size(), 15u);
        // Lower bounds only: 8 request + 15 reply bytes at 10 bits = 192 ms,
        // of which the reply itself spans 14 byte times = 117 ms.
        const auto& at = line_.ArrivalTimes();
        // Because times are per chunk, the first recorded arrival can lag the first byte, which
        // only narrows the measured span; the bounds are therefore lower bounds only.
        QVERIFY(at.back() >= std::chrono::milliseconds(180));
        QVERIFY(at.back() - at.front() >= std::chrono::milliseconds(100));
    }

    void silentFaultAtRunTime() {
        QVERIFY(Connect(kKnownState));
        SetFaults("silent");
        // While the fault is set the write gets no answer, and reading the register afterwards
        // still gives 00 0F, the 1.5 offset from kKnownState.
        QVERIFY(line_.Ask("00 06 01 F4 00 00", 1, kQuietMs).empty());
        SetFaults("");
        // The write heard while silent was not carried out.
        QCOMPARE(HexText(line_.Ask("00 03 01 F4 00 01", 7)), HexText(Framed("00 03 02 00 0F")));
    }

    void missedWritesAtRunTime() {
        QVERIFY(Connect(kKnownState));
        SetFaults("miss-write");
        QVERIFY(line_.Ask("00 06 01 F4 00 00", 1, kQuietMs).empty());
        QVERIFY(line_.Ask("00 10 01 F4 00 02 04 00 00 00 00", 1, kQuietMs).empty());
        // Reads are answered meanwhile, and show that neither write was carried out.
        QCOMPARE(HexText(line_.Ask("00 03 01 F4 00 02", 9)),
                 HexText(Framed("00 03 04 00 0F FF FB")));
        SetFaults("");
        // Once the fault is cleared the same write is echoed, so the earlier silence came from the
        // fault and not from the frame itself.
        QCOMPARE(HexText(line_.Ask("00 06 01 F4 00 00", 8)), HexText(Framed("00 06 01 F4 00 00")));
    }

    void replyFaults_data() {
        QTest::addColumn<QString>("faults");
        QTest::newRow("bad-crc") << "bad-crc";
        QTest::newRow("echo") << "echo";
        QTest::newRow("garbage") << "garbage";
    }
    void replyFaults() {
        QFETCH(QString, faults);
        QVERIFY(Connect(kKnownState));
        SetFaults(faults);
        const ByteArray request = FramedBytes("00 03 00 28 00 01");
        const ByteArray good = FramedBytes("00 03 02 01 11");
        line_.Write(request);
        // ReadUntilQuiet is used rather than Ask because the faulty reply's length is not known
        // ahead; the garbage reply is longer than the good one.
        const ByteArray heard = line_.ReadUntilQuiet(100, 2000);
        if (faults == "bad-crc") {
            QCOMPARE(heard.size(), good.size());
            // All bytes but the last two match the good reply, so only the CRC has been spoiled.
            QVERIFY(std::equal(good.begin(), good.end() - 2, heard.begin()));
            QVERIFY(!CheckCRC(heard, static_cast<int>(heard.size())));
        } else if (faults == "echo") {
            QCOMPARE(HexText(heard), HexText(request));
        } else {
            // The good reply must still appear somewhere inside the extra bytes.
            QVERIFY(heard.size() > good.size());
            QVERIFY(std::search(heard.begin(), heard.end(), good.begin(), good.end()) !=
                    heard.end());
        }
    }

    // The adapter hands back what the tool sends, at the tool's rate, even
    // where the module hears only noise; the module's answer follows.
    void adapterEcho() {
        QVERIFY(Connect(kKnownState));
        SetFaults("adapter-echo");
        const QByteArray request = Framed("00 03 00 28 00 01");
        const QByteArray expected = request + Framed("00 03 02 01 11");
        QCOMPARE(HexText(line_.Ask("00 03 00 28 00 01", expected.size())), HexText(expected));
        // At 300 baud the module hears only noise and does not answer, yet the adapter still
        // returns the request, so the read ends at its 2000 ms timeout holding just the request.
        QVERIFY(line_.SetRate(300));
        QCOMPARE(HexText(line_.Ask("00 03 00 28 00 01", expected.size(), 2000)), HexText(request));
    }

    void timingFaults_data() {
        QTest::addColumn<QString>("faults");
        QTest::addColumn<int>("firstByteAfterMs");
        QTest::addColumn<int>("spanMs"); // first to last byte
        // A spanMs of 0 leaves the delay row's span unchecked, and a firstByteAfterMs of 0 leaves
        // the split row's start unchecked.
        QTest::newRow("delay=300") << "delay=300" << 300 << 0;
        QTest::newRow("split=250") << "split=250" << 0 << 250;
    }
    void timingFaults() {
        QFETCH(QString, faults);
        QFETCH(int, firstByteAfterMs);
        QFETCH(int, spanMs);
        QVERIFY(Connect(kKnownState));
        SetFaults(faults);
        const ByteArray reply = line_.Ask("00 03 00 28 00 02", 9, 3000);
        QCOMPARE(HexText(reply), HexText(Framed("00 03 04 01 11 FF D8")));
        const auto& at = line_.ArrivalTimes();
        // Both times are measured from the start of the Read that Ask performs, which begins right
        // after the request is written.
        QVERIFY(at.front() >= std::chrono::milliseconds(firstByteAfterMs));
        QVERIFY(at.back() - at.front() >= std::chrono::milliseconds(spanMs));
    }

    void openSensor() {
        QVERIFY(Connect(kKnownState + QStringList{"--open-sensor", "1"}));
        // -2048 stands whatever the offset; the status word flags the channel.
        QCOMPARE(HexText(line_.Ask("00 03 00 28 00 02", 9)),
                 HexText(Framed("00 03 04 F8 00 FF D8")));
        // The status word 00 01 marks channel 1 as open.
        QCOMPARE(HexText(line_.Ask("00 03 00 04 00 01", 7)), HexText(Framed("00 03 02 00 01")));
        // With the fault moved to channel 2, channel 1 returns to 01 11 (27.3) and channel 2 now
        // shows F8 00.
        SetFaults("open-sensor=2");
        QCOMPARE(HexText(line_.Ask("00 03 00 28 00 02", 9)),
                 HexText(Framed("00 03 04 01 11 F8 00")));
        SetFaults("open-sensor=none");
        QCOMPARE(HexText(line_.Ask("00 03 00 28 00 02", 9)),
                 HexText(Framed("00 03 04 01 11 FF D8")));
    }

    void unplugAndPlugBackIn() {
        QVERIFY(Connect(kKnownState));
        SetFaults("unplug");
        // The link path is gone while the fault is set.
        QVERIFY(!QFileInfo::exists(sim_->LinkPath()));
        // The open line is dead, as when the adapter is pulled.
        QVERIFY(line_.Ask("00 03 00 28 00 01", 1, kQuietMs).empty());
        SetFaults("");
        // The old descriptor stays dead after the fault is cleared, so the line must be opened
        // again; Open closes the old descriptor first.
        QVERIFY(line_.Open(sim_->LinkPath(), 9600));
        QCOMPARE(HexText(line_.Ask("00 03 00 28 00 01", 7)), HexText(Framed("00 03 02 01 11")));
    }

    void floodUntilCleared() {
        QVERIFY(Connect(kKnownState));
        SetFaults("flood");
        // Unasked bytes keep coming: 9600 baud is ~960 bytes a second.
        QVERIFY(line_.Read(200, 2000).size() == 200u);
        SetFaults("");
        // Draining until 100 ms of quiet discards the leftover flood bytes, so they cannot come in
        // ahead of the reply.
        line_.ReadUntilQuiet(100, 2000);
        QCOMPARE(HexText(line_.Ask("00 03 00 28 00 01", 7)), HexText(Framed("00 03 02 01 11")));
    }

    void signalRemovesTheLink_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void signalRemovesTheLink() {
        QFETCH(int, signal);
        QVERIFY(Connect({}));
        ::kill(static_cast<pid_t>(sim_->ProcessId()), signal);
        QVERIFY(sim_->WaitForLink(false));
        // The test passes only if the simulator's output contains a line with the given text once
        // the signal has been handled.
        QVERIFY(sim_->WaitForLine("退出") >= 0);
    }

    void logsWhatItHearsAndAnswers() {
        QVERIFY(Connect(kKnownState));
        QCOMPARE(line_.Ask("00 03 00 28 00 02", 9).size(), 9u);
        // The logged request includes its two CRC bytes, 45 D2, as they were sent on the line.
        const int heard = sim_->WaitForLine("收到 00 03 00 28 00 02 45 D2 | ");
        QVERIFY(heard >= 0);
        // The search starts at the request's line, and the check that follows requires the answer
        // to be logged after it.
        const int answer = sim_->WaitForLine("应答 00 03 04 01 11 FF D8", 5000, heard);
        QVERIFY(answer > heard);
        // 27.3 is 25.8 + 1.5, the 01 11 value in the reply.
        QVERIFY(sim_->OutputLines().at(answer).contains("27.3℃"));
    }
};

QTEST_GUILESS_MAIN(SimLineTest)
#include "tst_SimLine.moc"
