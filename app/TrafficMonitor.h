#pragma once

#include <QString>

class QPlainTextEdit;

// The traffic monitor: an ever-growing log of frames and auto-find lines in
// a multi-line text box. Entries end in CR LF, which the box shows as a line
// break.
class TrafficMonitor {
public:
    // The box's starting notice, two lines.
    static const QString kStartText;

    // Takes the box over: sets the starting notice and turns off its undo
    // history, which would otherwise grow with every entry over a shift.
    explicit TrafficMonitor(QPlainTextEdit& box);

    // Adds text and CR LF at the end and moves the insertion point there, so
    // the box scrolls to the newest entry. Costs the same however long the
    // log already is.
    void AppendMonitor(const QString& text);

    // The CLR button: the whole text becomes a single space.
    void Clear();

private:
    QPlainTextEdit& box_;
};
