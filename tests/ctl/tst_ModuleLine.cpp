// qx57ctl's line to one module, on a pseudo-terminal whose far end the test
// plays: the late answer to a request that timed out is never taken for the
// answer to a different request of the same length.
#include "FrameCodec.h"
#include "ModuleLine.h"
#include "PtyPair.h"
#include "QtSerialLibrary.h"
#include "TestBytes.h"

#include <QTemporaryDir>
#include <QtTest>
#include <thread>

class TestModuleLine : public QObject {
    Q_OBJECT
private slots:
    void lateAnswerIsNotTakenForTheNextRequest() {
        PtyPair pty;
        QVERIFY(pty.IsValid());
        QTemporaryDir locks;
        QtSerialLibrary library(PortMap({pty.SlavePath()}), {locks.path()});
        ModuleLine line(library, 1);
        QCOMPARE(line.Open(9600), ModuleLine::OpenResult::Opened);

        const ByteArray readCh1 = FramedBytes("00 03 00 28 00 01");
        const ByteArray readStation = FramedBytes("00 03 00 01 00 01");
        const QByteArray ch1Answer = Framed("00 03 02 01 02");     // 25.8
        const QByteArray stationAnswer = Framed("00 03 02 00 0C"); // 12: the same length
        QCOMPARE(line.Transact(readCh1).outcome, ModuleLine::Exchange::Outcome::NoAnswer);

        // The module answers channel 1 late, while the station read is being
        // asked, and answers the station read once it hears it.
        std::thread module([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            pty.Write(ch1Answer);
            QByteArray heard;
            for (int i = 0; i < 50 && !heard.contains(ToQByteArray(readStation)); ++i)
                heard += pty.Read(8, 100);
            pty.Write(stationAnswer);
        });
        const ModuleLine::Exchange station = line.Transact(readStation);
        module.join();
        QCOMPARE(station.outcome, ModuleLine::Exchange::Outcome::Answer);
        QCOMPARE(HexText(station.reply), HexText(stationAnswer));
    }
};

QTEST_GUILESS_MAIN(TestModuleLine)
#include "tst_ModuleLine.moc"
