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

private:
    QString linkPath_;
    QString slavePath_;
    int master_ = -1;
};
