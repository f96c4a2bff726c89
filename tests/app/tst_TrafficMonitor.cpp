// The traffic monitor as a technician reads it: the lines on screen.
#include "TrafficMonitor.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QtTest>

namespace {

// Tests the traffic monitor only through the text of the QPlainTextEdit it is given. Each test
// builds a box, wraps it in a TrafficMonitor, calls AppendMonitor or Clear, and compares the box's
// contents. Lines splits on '\n' alone, so the newline after the last entry shows up as a final
// empty string, which every Lines comparison expects. One test writes to the box directly, showing
// that appends follow whatever text the box already holds.
QStringList Lines(const QPlainTextEdit& box) {
    return box.toPlainText().split(u'\n');
}

} // namespace

class TestTrafficMonitor : public QObject {
    Q_OBJECT
private slots:
    void startsWithTheNotice() {
        QPlainTextEdit box;
        TrafficMonitor monitor(box);
        // The notice's two lines each end in a newline, hence the trailing empty string.
        QCOMPARE(Lines(box),
                 (QStringList{QStringLiteral("本软件不支持43000波特率"),
                              QStringLiteral("自动查找功能只能接一个设备"), QString()}));
    }

    void entriesAppendAsLines() {
        QPlainTextEdit box;
        TrafficMonitor monitor(box);
        // This replaces the notice, so the entries follow "x" and the notice does not come back.
        box.setPlainText(QStringLiteral("x\n"));
        monitor.AppendMonitor(QStringLiteral("发送: \r\n00 03 00 28 00 01 05 D3"));
        monitor.AppendMonitor(QStringLiteral("接收: \r\n00 03 02 01 02 05 D5"));
        QCOMPARE(Lines(box), (QStringList{"x", QStringLiteral("发送: "), "00 03 00 28 00 01 05 D3",
                                          QStringLiteral("接收: "), "00 03 02 01 02 05 D5", ""}));
    }

    void clrLeavesASpaceThatTheNextEntryFollows() {
        QPlainTextEdit box;
        TrafficMonitor monitor(box);
        monitor.AppendMonitor(QStringLiteral("检测完成!"));
        monitor.Clear();
        // Clear leaves a single space rather than an empty box, so the next entry continues on
        // that line, giving " 发送: ".
        QCOMPARE(box.toPlainText(), QStringLiteral(" "));
        monitor.AppendMonitor(QStringLiteral("发送: \r\n00 03"));
        QCOMPARE(Lines(box), (QStringList{QStringLiteral(" 发送: "), "00 03", ""}));
    }

    void entryGoesToTheEndWhereverTheCaretWasAndScrollsThere() {
        QPlainTextEdit box;
        box.resize(300, 80);
        TrafficMonitor monitor(box);
        box.show();
        for (int i = 0; i < 50; ++i)
            monitor.AppendMonitor(QStringLiteral("line %1").arg(i));
        // The technician clicked into the old text and scrolled up.
        QTextCursor early(box.document());
        // Position 3 lies inside the notice's first line, far from the end.
        early.setPosition(3);
        box.setTextCursor(early);
        box.verticalScrollBar()->setValue(0);

        monitor.AppendMonitor(QStringLiteral("newest"));
        QCOMPARE(Lines(box).mid(Lines(box).size() - 3), (QStringList{"line 49", "newest", ""}));
        // characterCount includes the document's final paragraph separator, so the end position is
        // one less.
        QCOMPARE(box.textCursor().position(), box.document()->characterCount() - 1);
        QVERIFY(box.verticalScrollBar()->value() > 0);
        QVERIFY(box.viewport()->rect().contains(box.cursorRect()));
    }

    // The box keeps the newest entries, whole: an entry of several lines
    // goes with all its lines, and the notice goes with the first entry.
    void keepsTheNewestEntriesWhole() {
        QPlainTextEdit box;
        // The second argument caps the entries kept; Entries() reports 3 once more than that have
        // been appended.
        TrafficMonitor monitor(box, 3);
        const QStringList entries{
            QStringLiteral("发送: \r\n00 03 00 28 00 01 05 D3"),
            QStringLiteral("接收: \r\n00 03 02 01 02 05 D5"),
            QStringLiteral("检测完成!"),
            QStringLiteral("三行\r\n第二\r\n第三"),
            QStringLiteral("行内\r回车"), // a lone CR breaks the line in the box too
        };
        for (const QString& entry : entries.mid(0, 3))
            monitor.AppendMonitor(entry);
        QCOMPARE(Lines(box).first(), QStringLiteral("本软件不支持43000波特率"));
        // The fourth entry pushes out the first, and the notice goes with it.
        monitor.AppendMonitor(entries[3]);
        QCOMPARE(monitor.Entries(), 3);
        QCOMPARE(Lines(box), (QStringList{QStringLiteral("接收: "), "00 03 02 01 02 05 D5",
                                          QStringLiteral("检测完成!"), QStringLiteral("三行"),
                                          QStringLiteral("第二"), QStringLiteral("第三"), ""}));
        monitor.AppendMonitor(entries[4]);
        monitor.AppendMonitor(entries[2]);
        QCOMPARE(Lines(box),
                 (QStringList{QStringLiteral("三行"), QStringLiteral("第二"),
                              QStringLiteral("第三"), QStringLiteral("行内"),
                              QStringLiteral("回车"), QStringLiteral("检测完成!"), ""}));
        // After CLR the first entry shares its line with the space; both go together.
        monitor.Clear();
        for (const QString& entry : entries)
            monitor.AppendMonitor(entry);
        QCOMPARE(monitor.Entries(), 3);
        QCOMPARE(Lines(box).first(), QStringLiteral("检测完成!"));
        // "检测完成!" has 1 line, the three-line entry 3, the lone-CR entry 2, and the trailing empty
        // string 1. The space from Clear left with the first entry.
        QCOMPARE(Lines(box).size(), 1 + 3 + 2 + 1);
    }
};

QTEST_MAIN(TestTrafficMonitor)
#include "tst_TrafficMonitor.moc"
