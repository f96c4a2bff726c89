#include "CtlSession.h"

#include "AutoFind.h"
#include "AutoFindView.h"
#include "ExitCode.h"
#include "SystemSerialLibrary.h"
#include "UiTimer.h"
#include "cComm.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonObject>

namespace {

// The window's auto-find, seen from a terminal: its monitor lines are the
// progress on stderr, and the port and rate it would select are the result.
class FindView : public AutoFindView {
public:
    FindView(const Output& out, QEventLoop& loop) : out_(out), loop_(loop) {}

    void AppendMonitor(const QString& text) override {
        out_.Message(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }
    void BlankFieldsForSearch() override {}
    void SetAutoFindEnabled(bool enabled) override {
        if (enabled) // the search is over
            loop_.quit();
    }
    void SetPendingCmd(RequestCode) override {}
    void SelectPortByName(const QString& name) override { port = name; }
    void SelectBaudrate(std::int32_t baudrate) override { rate = baudrate; }

    QString port;
    int rate = 0;

private:
    const Output& out_;
    QEventLoop& loop_;
};

} // namespace

int CtlSession::Find() {
    SystemSerialLibrary library(PortSource::FromEnvironment());
    UiTimer silenceTimer;
    UiTimer replyTimer;
    cComm comm(library);
    comm.InitObject(&silenceTimer);
    QEventLoop loop;
    FindView view(out_, loop);
    AutoFind search(view, comm, replyTimer);
    search.Command1_Click();
    loop.exec();
    comm.CloseComm();
    if (view.port.isEmpty()) {
        out_.Message(QStringLiteral("未找到模块"));
        return ExitCode::kNoAnswer;
    }
    const int port = ComNumber(view.port);
    const QString device = library.DevicePath(port);
    if (out_.Json())
        out_.Object(QJsonObject{{QStringLiteral("port"), view.port},
                                {QStringLiteral("device"), device},
                                {QStringLiteral("baud"), view.rate}});
    else
        out_.Line(
            QStringLiteral("找到模块: %1 (%2), 波特率 %3").arg(view.port, device).arg(view.rate));
    return ExitCode::kSuccess;
}
