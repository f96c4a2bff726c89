/*
 * Lists every serial port present, numbered from 1 up to cComm::kMaxPortNumber, one JSON object or
 * one text line each. The library is kept in the session's member. Absent ports are skipped and
 * not counted, and a count of zero is the port error.
 */
#include "CtlSession.h"

#include "ExitCode.h"
#include "PortFacts.h"
#include "SystemSerialLibrary.h"
#include "cComm.h"

#include <QJsonObject>

namespace {

QJsonValue JsonOrNull(const QString& text) {
    // An empty fact becomes JSON null, so a script can tell a missing maker or serial from text.
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

} // namespace

int CtlSession::Ports() {
    library_ = std::make_unique<SystemSerialLibrary>(PortSource::FromEnvironment());
    int listed = 0;
    for (int port = 1; port <= cComm::kMaxPortNumber; ++port) {
        if (!library_->DevicePresent(port))
            continue;
        ++listed;
        const PortFacts facts = library_->Facts(port);
        const QString com = QStringLiteral("COM%1").arg(port);
        if (out_.Json()) {
            out_.Object({{QStringLiteral("port"), com},
                         {QStringLiteral("device"), facts.device},
                         {QStringLiteral("by_id"), JsonOrNull(facts.byId)},
                         {QStringLiteral("maker"), JsonOrNull(facts.maker)},
                         {QStringLiteral("model"), JsonOrNull(facts.model)},
                         {QStringLiteral("serial"), JsonOrNull(facts.serial)}});
            continue;
        }
        // "COM1  /dev/ttyUSB0  /dev/serial/by-id/...  厂商: FTDI  型号: ...  序列号: ..."
        out_.Line(com + QStringLiteral("  ") +
                  PortFactsText(facts).split(u'\n').join(QStringLiteral("  ")));
    }
    // With no port present nothing goes to stdout; the message goes to stderr and the exit status
    // is 4.
    if (listed == 0) {
        out_.Message(QStringLiteral("未发现串口!"));
        return ExitCode::kPortError;
    }
    return ExitCode::kSuccess;
}
