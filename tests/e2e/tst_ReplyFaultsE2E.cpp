// Faulty replies through the real window and serial layer, against the
// virtual module on a pseudo-terminal. Whatever the line does, a field shows
// the module's true value or stays blank, and the next request works.
#include "E2eBench.h"
#include "PtyPair.h"
#include "TestBytes.h"
#include "cComm.h"
#include "frmMain.h"

#include <QtTest>

namespace {

// The module's readings with --no-drift.
const QString kCh1 = QStringLiteral("25.3");
const QString kCh2 = QStringLiteral("26.8");
const QString kModule = QStringLiteral("31.5");

// Texts other than a blank and the true value that the field ever showed.
QStringList WrongValues(const QStringList& shown, const QString& truth) {
    QStringList wrong;
    for (const QString& text : shown)
        if (!text.trimmed().isEmpty() && text != truth)
            wrong << text;
    return wrong;
}

} // namespace

// Fails with the wrong texts themselves.
#define VERIFY_NO_WRONG_VALUE(shown, truth)                                                        \
    do {                                                                                           \
        const QStringList wrong = WrongValues(shown, truth);                                       \
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("shown: ") + wrong.join(", ")));       \
    } while (false)

class tst_ReplyFaultsE2E : public QObject {
    Q_OBJECT
private slots:
    void splitReply_data();
    void splitReply();
    void unusableReply_data();
    void unusableReply();
    void answerBetweenNoiseIsTaken();
    void exceptionReply_data();
    void exceptionReply();
    void replyArrivingAfterANewerRequest();
    void moduleAtAnotherRate();
};

void tst_ReplyFaultsE2E::splitReply_data() {
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<QString>("expected");
    // Within the 100 ms that end a burst: one burst, one reply.
    QTest::newRow("40 ms, one burst") << 40 << kCh1;
    // Two bursts, but the second ends while the 300 ms reply timer that the
    // first armed still runs; its end restarts the timer, so both halves are
    // fetched together and form the reply.
    QTest::newRow("250 ms, fetched together") << 250 << kCh1;
    // The timer fires between the halves: two fetches, each only half a
    // frame, both dropped.
    QTest::newRow("1500 ms, fetched apart") << 1500 << QStringLiteral(" ");
}

void tst_ReplyFaultsE2E::splitReply() {
    QFETCH(int, gapMs);
    QFETCH(QString, expected);
    ModuleBench m(9600);
    QVERIFY2(m.Start(9600), qPrintable(m.Error()));
    QVERIFY2(m.Faults(QStringLiteral("split=%1").arg(gapMs)), qPrintable(m.Error()));
    m.Bench().Watch("CH1");

    QVERIFY2(m.Request("Command8"), qPrintable(m.Error()));
    QCOMPARE(m.Bench().Text("CH1")->text(), expected);
    VERIFY_NO_WRONG_VALUE(m.Bench().Shown("CH1"), kCh1);

    QVERIFY2(m.Faults(QStringLiteral("none")), qPrintable(m.Error()));
    QVERIFY2(m.ReadsBack("Command12", "CH2", kCh2), qPrintable(m.Error()));
    QCOMPARE(m.Bench().Text("CH1")->text(), kCh1);
}

void tst_ReplyFaultsE2E::unusableReply_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("truth");
    QTest::newRow("bad CRC") << "bad-crc" << QByteArray("Command8") << QByteArray("CH1") << kCh1;
    // The echo of a read passes its CRC: the byte count is the register's
    // high byte, so it must not be taken for data.
    QTest::newRow("echo, channel 1")
        << "echo" << QByteArray("Command8") << QByteArray("CH1") << kCh1;
    QTest::newRow("echo, both channels")
        << "echo" << QByteArray("Command12") << QByteArray("CH2") << kCh2;
    QTest::newRow("echo, offset") << "echo" << QByteArray("Command2") << QByteArray("just1")
                                  << QStringLiteral("0");
}

void tst_ReplyFaultsE2E::unusableReply() {
    QFETCH(QString, fault);
    QFETCH(QByteArray, button);
    QFETCH(QByteArray, field);
    QFETCH(QString, truth);
    ModuleBench m(9600);
    QVERIFY2(m.Start(9600), qPrintable(m.Error()));
    QVERIFY2(m.Faults(fault), qPrintable(m.Error()));
    m.Bench().Watch(field);

    QVERIFY2(m.Request(button), qPrintable(m.Error()));
    QVERIFY(m.Bench().Text(field)->text().trimmed().isEmpty());
    VERIFY_NO_WRONG_VALUE(m.Bench().Shown(field), truth);

    QVERIFY2(m.Faults(QStringLiteral("none")), qPrintable(m.Error()));
    QVERIFY2(m.ReadsBack(button, field, truth), qPrintable(m.Error()));
    QVERIFY(m.Bench().messages.isEmpty());
}

// The virtual module refuses none of the frames the tool can build, so a
// pseudo-terminal plays the module here: it refuses one request, then
// answers a read of channel 1.
// Bytes before and after the answer, as RS-485 drivers put on the line when
// they turn around: the answer is found between them and shown, and so are
// they, marked as not the answer.
void tst_ReplyFaultsE2E::answerBetweenNoiseIsTaken() {
    ModuleBench m(9600);
    QVERIFY2(m.Start(9600), qPrintable(m.Error()));
    QVERIFY2(m.Faults(QStringLiteral("garbage")), qPrintable(m.Error()));
    QVERIFY2(m.ReadsBack("Command25", "NtcTemp", kModule), qPrintable(m.Error()));
    QVERIFY(m.Bench().Monitor().contains(QStringLiteral("(不是应答: 无效字节)")));
    QVERIFY(m.Bench().messages.isEmpty());
}

void tst_ReplyFaultsE2E::exceptionReply_data() {
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("exception");
    // A read's exception passes its CRC; its CRC bytes are no temperature.
    QTest::newRow("03, both channels") << QByteArray("Command12") << "00 03 00 28 00 02"
                                       << "00 83 02";
    QTest::newRow("06, channel 1 offset") << QByteArray("Command3") << "00 06 01 F4 00 00"
                                          << "00 86 03";
    QTest::newRow("10, both offsets")
        << QByteArray("Command19") << "00 10 01 F4 00 02 04 00 00 00 00"
        << "00 90 02";
}

void tst_ReplyFaultsE2E::exceptionReply() {
    QFETCH(QByteArray, button);
    QFETCH(QString, request);
    QFETCH(QString, exception);
    PtyPair line;
    QVERIFY(line.IsValid());
    E2eBench bench({line.SlavePath()});
    QVERIFY(bench.Open(QStringLiteral("COM1"), 9600));
    bench.Watch("CH1");
    bench.Watch("CH2");
    const auto answer = [&](const char* clicked, const QString& heard, const QString& reply) {
        bench.Click(clicked);
        const QByteArray frame = Framed(heard);
        QCOMPARE(line.Read(static_cast<int>(frame.size()), 2000), frame);
        const int fetches = bench.Fetches();
        line.Write(Framed(reply));
        QVERIFY(bench.WaitForFetch(fetches));
    };

    answer(button, request, exception);
    QVERIFY(bench.Monitor().contains(HexText(Framed(exception))));
    VERIFY_NO_WRONG_VALUE(bench.Shown("CH1"), QString());
    VERIFY_NO_WRONG_VALUE(bench.Shown("CH2"), QString());
    QVERIFY(bench.messages.isEmpty());

    answer("Command8", QStringLiteral("00 03 00 28 00 01"), QStringLiteral("00 03 02 00 FD"));
    QCOMPARE(bench.Text("CH1")->text(), kCh1);
}

void tst_ReplyFaultsE2E::replyArrivingAfterANewerRequest() {
    ModuleBench m(9600);
    QVERIFY2(m.Start(9600), qPrintable(m.Error()));
    // Each answer comes 600 ms late; the second request goes out meanwhile.
    QVERIFY2(m.Faults(QStringLiteral("delay=600")), qPrintable(m.Error()));
    m.Bench().Watch("CH1");
    m.Bench().Watch("NtcTemp");

    const int mark = m.Mark();
    m.Bench().Click("Command8");
    QTest::qWait(200);
    m.Bench().Click("Command25");
    QVERIFY2(m.AwaitAnswers(mark, 2), qPrintable(m.Error()));

    VERIFY_NO_WRONG_VALUE(m.Bench().Shown("NtcTemp"), kModule);
    VERIFY_NO_WRONG_VALUE(m.Bench().Shown("CH1"), kCh1);

    QVERIFY2(m.Faults(QStringLiteral("none")), qPrintable(m.Error()));
    QVERIFY2(m.ReadsBack("Command25", "NtcTemp", kModule), qPrintable(m.Error()));
    QVERIFY2(m.ReadsBack("Command8", "CH1", kCh1), qPrintable(m.Error()));
}

void tst_ReplyFaultsE2E::moduleAtAnotherRate() {
    ModuleBench m(19200);
    QVERIFY2(m.Start(9600), qPrintable(m.Error()));

    // The module hears only noise and stays silent.
    QVERIFY2(m.Request("Command8", QStringLiteral("忽略")), qPrintable(m.Error()));
    // Longer than a burst's silence and the reply timer together.
    QTest::qWait(600);
    QCOMPARE(m.Bench().Text("CH1")->text(), QStringLiteral(" "));
    QVERIFY(!m.Bench().Monitor().contains(QStringLiteral("接收")));

    m.Bench().Close();
    QVERIFY(m.Bench().Open(QStringLiteral("COM1"), 19200));
    QVERIFY2(m.ReadsBack("Command8", "CH1", kCh1), qPrintable(m.Error()));
    QVERIFY(m.Bench().messages.isEmpty());
}

QTEST_MAIN(tst_ReplyFaultsE2E)
#include "tst_ReplyFaultsE2E.moc"
