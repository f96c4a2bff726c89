#include "TrafficMonitor.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace {

// The document keeps lines as blocks; a CR LF pair is one line break.
QString AsDocumentText(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

} // namespace

const QString TrafficMonitor::kStartText =
    QStringLiteral("本软件不支持43000波特率\r\n自动查找功能只能接一个设备\r\n");

TrafficMonitor::TrafficMonitor(QPlainTextEdit& box, int maxEntries)
    : box_(box), maxEntries_(std::max(maxEntries, 1)) {
    box_.setUndoRedoEnabled(false);
    box_.setPlainText(AsDocumentText(kStartText));
    headBlocks_ = box_.document()->blockCount() - 1;
}

void TrafficMonitor::AppendMonitor(const QString& text) {
    // Inserting through a cursor at the end touches only the last block;
    // resetting the whole text would re-lay out the entire log each time.
    QTextDocument& document = *box_.document();
    const int blocksBefore = document.blockCount();
    QTextCursor end(&document);
    end.movePosition(QTextCursor::End);
    end.insertText(AsDocumentText(text + QStringLiteral("\r\n")));
    // Counted as the document counts them: whatever in the text breaks a line.
    entryBlocks_.push_back(document.blockCount() - blocksBefore);
    while (Entries() > maxEntries_)
        DropOldest();
    box_.setTextCursor(end);
    box_.ensureCursorVisible();
}

void TrafficMonitor::Clear() {
    box_.setPlainText(QStringLiteral(" "));
    entryBlocks_.clear();
    headBlocks_ = 0;
}

void TrafficMonitor::DropOldest() {
    QTextCursor top(box_.document());
    top.movePosition(QTextCursor::Start);
    top.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor,
                     headBlocks_ + entryBlocks_.front());
    top.removeSelectedText();
    entryBlocks_.pop_front();
    headBlocks_ = 0;
}
