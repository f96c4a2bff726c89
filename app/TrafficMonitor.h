#pragma once

#include <QString>
#include <deque>

class QPlainTextEdit;

// The traffic monitor: the log of frames and auto-find lines in a multi-line
// text box. Entries end in CR LF, which the box shows as a line break. It
// keeps the newest kMaxEntries entries: continuous reading would otherwise
// grow it without end (about 1 kB an entry). Older ones go whole, with what
// stood before the first entry (the starting notice), never half an entry.
class TrafficMonitor {
public:
    // The box's starting notice, two lines.
    static const QString kStartText;

    // Takes the box over: sets the starting notice and turns off its undo
    // history, which would otherwise grow with every entry over a shift.
    static constexpr int kMaxEntries = 100'000;

    explicit TrafficMonitor(QPlainTextEdit& box, int maxEntries = kMaxEntries);

    // Adds text and CR LF at the end and moves the insertion point there, so
    // the box scrolls to the newest entry. Costs the same however long the
    // log already is.
    void AppendMonitor(const QString& text);

    // The CLR button: the whole text becomes a single space.
    void Clear();

    // Entries in the box now.
    int Entries() const { return static_cast<int>(entryBlocks_.size()); }

private:
    void DropOldest();

    QPlainTextEdit& box_;
    int maxEntries_;
    // Lines (text blocks) each entry added, oldest first: an entry's own
    // CR LFs make one entry several lines.
    std::deque<int> entryBlocks_;
    // Whole lines above the oldest entry: the notice, or none after CLR
    // (whose space the first entry's line begins with).
    int headBlocks_ = 0;
};
