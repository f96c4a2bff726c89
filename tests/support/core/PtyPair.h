#pragma once

#include <QByteArray>
#include <QString>

// A pseudo-terminal for tests that drive the real serial layer: the test
// holds the master side and hands SlavePath() to the code under test.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool IsValid() const { return master_ >= 0; }
    QString SlavePath() const { return slavePath_; }
    int MasterFd() const { return master_; }

    void Write(const QByteArray& bytes);
    // The far side goes away, as a pulled adapter or a stopped module would.
    void CloseMaster();
    // Reads what arrives within timeoutMs, stopping early once `want` bytes are in.
    QByteArray Read(int want, int timeoutMs);

private:
    int master_ = -1;
    int keepSlave_ = -1; // keeps the line up while the code under test reopens it
    QString slavePath_;
};
