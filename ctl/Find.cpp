/*
 * Runs the window's auto-find from a terminal and blocks in a local event loop until the search
 * ends. Progress lines are passed to stderr; each Found signal overwrites the port and rate kept,
 * so the last one found is the one printed. Ended quits the loop, and the port is closed before
 * the result is told.
 */
#include "CtlSession.h"

#include "AutoFind.h"
#include "ExitCode.h"
#include "SystemSerialLibrary.h"
#include "UiTimer.h"
#include "cComm.h"

#include <QEventLoop>
#include <QJsonObject>

int CtlSession::Find() {
    // The window's auto-find, seen from a terminal: its progress lines go
    // to stderr, and the port and rate it would select are the result.
    SystemSerialLibrary library(PortSource::FromEnvironment());
    UiTimer silenceTimer;
    UiTimer replyTimer;
    cComm comm(library);
    comm.InitObject(&silenceTimer);
    QEventLoop loop;
    AutoFind search(comm, replyTimer);
    QString port;
    int rate = 0;
    QObject::connect(&search, &AutoFind::Progress, [this](const QString& line) {
        // Progress lines end in CRLF; a terminal wants plain LF.
        out_.Message(QString(line).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    });
    QObject::connect(&search, &AutoFind::Found, [&](const QString& name, std::int32_t baudrate) {
        port = name;
        rate = baudrate;
    });
    QObject::connect(&search, &AutoFind::Ended, &loop, &QEventLoop::quit);
    search.Command1_Click();
    // Blocks here; the loop also drives the search's timers until Ended quits it.
    loop.exec();
    comm.CloseComm();
    // An empty port means Found never fired: stderr gets the message and the exit status is 3.
    if (port.isEmpty()) {
        out_.Message(QStringLiteral("未找到模块"));
        return ExitCode::kNoAnswer;
    }
    // The COM name is turned back into its number to look up the device path.
    const QString device = library.DevicePath(ComNumber(port));
    if (out_.Json())
        out_.Object(QJsonObject{{QStringLiteral("port"), port},
                                {QStringLiteral("device"), device},
                                {QStringLiteral("baud"), rate}});
    else
        out_.Line(QStringLiteral("找到模块: %1 (%2), 波特率 %3").arg(port, device).arg(rate));
    return ExitCode::kSuccess;
}
