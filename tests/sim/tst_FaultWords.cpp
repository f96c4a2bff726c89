// The fault word table that --help and the manual page print from agrees with
// the parser: each word it lists is understood, and each word the module
// reports back (DescribeFaults) is listed.
#include "FaultWords.h"
#include "Faults.h"

#include <QtTest>

class TestFaultWords : public QObject {
    Q_OBJECT

private slots:
    void everyListedWordParses() {
        for (const FaultWord& entry : FaultWords()) {
            QString word = QString::fromLatin1(entry.word);
            // A value in capitals stands for a number (or channel) to fill in.
            word.replace(QRegularExpression(QStringLiteral("=[A-Z]+$")), QStringLiteral("=1"));
            const FaultParse parsed = ParseFaults(word);
            QVERIFY2(parsed.errors.isEmpty(), entry.word);
        }
    }

    void everyReportedWordIsListed() {
        FaultSet all;
        all.silent = all.badCrc = all.garbage = all.echo = all.adapterEcho = all.unplug = true;
        all.missWrite = all.drift = true;
        all.refuseWrite = 0x0258;
        all.splitGapMs = 10;
        all.delayMs = 20;
        all.openSensor = {true, true};
        all.bench = {{true, true}, {true, true}, {true, true}};
        QStringList reported = DescribeFaults(all).split(u' ');
        all.flood = true;
        reported << DescribeFaults(all).split(u' ');
        all.floodBytesPerSecond = 500;
        reported << DescribeFaults(all).split(u' ');

        QStringList listed;
        for (const FaultWord& entry : FaultWords())
            listed << QString::fromLatin1(entry.word).section(u'=', 0, 0) +
                          (QString::fromLatin1(entry.word).contains(u'=') ? "=" : "");
        for (const QString& word : reported) {
            const QString key = word.contains(u'=') ? word.section(u'=', 0, 0) + u'=' : word;
            QVERIFY2(listed.contains(key), qPrintable(word));
        }
    }
};

QTEST_GUILESS_MAIN(TestFaultWords)
#include "tst_FaultWords.moc"
