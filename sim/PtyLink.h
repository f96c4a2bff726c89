#pragma once

#include <QString>

// The module's end of the cable: a pseudo-terminal master, with a symbolic
// link at a fixed path pointing at the slave that the tool opens.
class PtyLink {
public:
    explicit PtyLink(QString linkPath);
    ~PtyLink();
    PtyLink(const PtyLink&) = delete;
    PtyLink& operator=(const PtyLink&) = delete;

    // New pty, raw line, link (re)placed atomically. False with *error set.
    bool Open(QString* error);
    // Closes the master and removes the link if it still points at this pty.
    void Close();

    bool IsOpen() const { return master_ >= 0; }
    int MasterFd() const { return master_; }
    QString SlavePath() const { return slavePath_; }
    QString LinkPath() const { return linkPath_; }
    // False while nobody holds the slave open (the master sees a hang-up).
    // Bytes written then would wait for the next opener, which a real line
    // never does, so the sender drops them instead.
    bool PeerPresent() const;
    // Returns when the tool opens the slave, or after timeoutMs. While
    // nobody holds the slave the master reports only a hang-up, so opening
    // is watched for instead: a request sent right after the open is then
    // heard as it comes, as on a real line.
    void WaitForPeer(int timeoutMs);

private:
    QString linkPath_;
    QString slavePath_;
    int master_ = -1;
    int opens_ = -1; // inotify: opens of the slave; -1 when it cannot watch
};
