/*
 * Opens a raw pseudo-terminal, keeping the master for the test and the slave's path for the code
 * under test, plus its own slave descriptor so the line stays up between that code's opens. A
 * failed setup leaves master_ at -1, which IsValid reports.
 */
#include "PtyPair.h"

#include <QElapsedTimer>
#include <climits>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

PtyPair::PtyPair() {
    // cfmakeraw gives the slave no echo or line editing, so bytes pass through unchanged.
    termios raw{};
    cfmakeraw(&raw);
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, &raw, nullptr) != 0) {
        master_ = -1;
        return;
    }
    char name[PATH_MAX] = {};
    if (ttyname_r(slave, name, sizeof name) != 0) {
        ::close(slave);
        ::close(master_);
        master_ = -1;
        return;
    }
    slavePath_ = QString::fromLocal8Bit(name);
    keepSlave_ = slave;
}

PtyPair::~PtyPair() {
    if (keepSlave_ >= 0)
        ::close(keepSlave_);
    if (master_ >= 0)
        ::close(master_);
}

void PtyPair::CloseMaster() {
    if (master_ >= 0)
        ::close(master_);
    master_ = -1;
    // The kept slave goes too, so nothing of the test's own holds the line.
    if (keepSlave_ >= 0)
        ::close(keepSlave_);
    keepSlave_ = -1;
}

void PtyPair::Write(const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::write(master_, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        // A failed or zero-byte write ends the loop with the rest unsent.
        if (n <= 0)
            break;
        done += n;
    }
}

QByteArray PtyPair::Read(int want, int timeoutMs) {
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (out.size() < want) {
        // Each poll waits only for the time left, so Read ends close to timeoutMs at most.
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            break;
        pollfd pfd{master_, POLLIN, 0};
        if (::poll(&pfd, 1, static_cast<int>(left)) <= 0)
            break;
        char buf[512];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        // End of file or an error ends the read with what has arrived.
        if (n <= 0)
            break;
        out.append(buf, n);
    }
    return out;
}
