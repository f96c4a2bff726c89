#include "TrafficMonitor.h"

#include <QPlainTextEdit>
#include <QTextCursor>

namespace {

// The document keeps lines as blocks; a CR LF pair is one line break.
QString AsDocumentText(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

} // namespace

const QString TrafficMonitor::kStartText =
    QStringLiteral("本软件不支持43000波特率\r\n自动查找功能只能接一个设备\r\n");

TrafficMonitor::TrafficMonitor(QPlainTextEdit& box) : box_(box) {
    box_.setUndoRedoEnabled(false);
    box_.setPlainText(AsDocumentText(kStartText));
}

void TrafficMonitor::AppendMonitor(const QString& text) {
    // Inserting through a cursor at the end touches only the last block;
    // resetting the whole text would re-lay out the entire log each time.
    QTextCursor end(box_.document());
    end.movePosition(QTextCursor::End);
    end.insertText(AsDocumentText(text + QStringLiteral("\r\n")));
    box_.setTextCursor(end);
    box_.ensureCursorVisible();
}

void TrafficMonitor::Clear() {
    box_.setPlainText(QStringLiteral(" "));
}
