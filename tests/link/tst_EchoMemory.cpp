// The echo rule of one open port: which bursts are only the copy of the
// request an echoing adapter hands back, and what the port remembers.
#include "EchoMemory.h"
#include "TestBytes.h"

#include <QTest>

namespace {

const QString kRead = QStringLiteral("00 03 00 28 00 01");
const QString kReadAnswer = QStringLiteral("00 03 02 01 02");
const QString kWriteOne = QStringLiteral("00 06 01 F4 00 05");
const QString kWriteAll = QStringLiteral("00 10 01 F4 00 02 04 00 05 FF FB");
const QString kWriteAllAnswer = QStringLiteral("00 10 01 F4 00 02");

} // namespace

class TestEchoMemory : public QObject {
    Q_OBJECT
private slots:
    // Each row: whether the port has shown an echo before, the request and
    // the burst; the answer left ("" for none) and whether the port is then
    // known to echo.
    void burstsAfterARequest_data() {
        QTest::addColumn<bool>("echoedBefore");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QByteArray>("burst");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("echoesAfter");
        const QByteArray read = Framed(kRead);
        const QByteArray readAnswer = Framed(kReadAnswer);
        const QByteArray writeOne = Framed(kWriteOne);
        const QByteArray writeAll = Framed(kWriteAll);
        const QByteArray writeAllAnswer = Framed(kWriteAllAnswer);
        auto row = [](const char* tag, bool before, const QString& sent, const QByteArray& burst,
                      const QByteArray& answer, bool after) {
            QTest::newRow(tag) << before << sent << burst << answer << after;
        };
        row("answer alone", false, kRead, readAnswer, readAnswer, false);
        row("copy and answer: the port echoes", false, kRead, read + readAnswer, readAnswer, true);
        row("copy and exception", false, kRead, read + Framed("00 83 02"), Framed("00 83 02"),
            true);
        // A read's answer can never equal the read; the write-all answer has 8 bytes.
        row("lone copy of a read", false, kRead, read, {}, false);
        row("lone copy of a write-all", false, kWriteAll, writeAll, {}, false);
        row("write-all copy and answer", false, kWriteAll, writeAll + writeAllAnswer,
            writeAllAnswer, true);
        // The module answers a 06 write with a copy of it: on a port not
        // known to echo, a lone copy is taken as that answer.
        row("lone 06 copy, port not known to echo", false, kWriteOne, writeOne, writeOne, false);
        row("lone 06 copy, port known to echo", true, kWriteOne, writeOne, {}, true);
        row("06 copy and answer", true, kWriteOne, writeOne + writeOne, writeOne, true);
        row("copy and half an answer stay as they came", true, kRead, read + readAnswer.left(4),
            read + readAnswer.left(4), true);
        row("copy of another request is no copy", true, kRead, writeOne, writeOne, true);
    }
    void burstsAfterARequest() {
        QFETCH(bool, echoedBefore);
        QFETCH(QString, sent);
        QFETCH(QByteArray, burst);
        QFETCH(QByteArray, answer);
        QFETCH(bool, echoesAfter);
        EchoMemory port;
        if (echoedBefore) {
            port.Read(ToBytes(Framed(kRead) + Framed(kReadAnswer)), FramedBytes(kRead));
            QVERIFY(port.PortEchoes());
        }
        const BurstReading reading = port.Read(ToBytes(burst), FramedBytes(sent));
        QCOMPARE(reading.onlyCopy, answer.isEmpty());
        if (!answer.isEmpty())
            QCOMPARE(HexText(reading.answer), HexText(answer));
        QCOMPARE(port.PortEchoes(), echoesAfter);
    }

    // A port closed and opened again may have another adapter: a lone 06
    // copy is the module's answer again.
    void forgottenOnceThePortCloses() {
        EchoMemory port;
        port.Read(ToBytes(Framed(kWriteOne) + Framed(kWriteOne)), FramedBytes(kWriteOne));
        QVERIFY(port.Read(FramedBytes(kWriteOne), FramedBytes(kWriteOne)).onlyCopy);
        port.Forget();
        QVERIFY(!port.PortEchoes());
        QVERIFY(!port.Read(FramedBytes(kWriteOne), FramedBytes(kWriteOne)).onlyCopy);
    }
};

QTEST_GUILESS_MAIN(TestEchoMemory)
#include "tst_EchoMemory.moc"
