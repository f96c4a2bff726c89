#include "AutoFind.h"

#include "AnswerText.h"
#include "AutoFindView.h"
#include "FrameCodec.h"
#include "ModbusRequest.h"
#include "RegisterMap.h"
#include "UiTimer.h"
#include "cAutoComm.h"
#include "cComm.h"

namespace {

// Read registers 0000..0004 of the module at address 00.
const ModbusRequest kProbe = ProbeRequest();

} // namespace

AutoFind::AutoFind(cComm& oComm, UiTimer& Timer1, QObject* parent)
    : QObject(parent), oComm_(oComm), Timer1_(Timer1) {}

AutoFind::~AutoFind() = default;

bool AutoFind::Running() const {
    return oAC != nullptr;
}

void AutoFind::Command1_Click() {
    const ByteArray probe = kProbe.Frame();
    emit Began();

    ReleaseEngine();
    // Parented to us so that an engine released inside its own event is
    // still freed if we go first.
    oAC = std::make_unique<cAutoComm>(this);
    connect(oAC.get(), &cAutoComm::StartDetect, this, &AutoFind::oAC_StartDetect);
    connect(oAC.get(), &cAutoComm::EndDetect, this, &AutoFind::oAC_EndDetect);
    connect(oAC.get(), &cAutoComm::RecvData, this, &AutoFind::oAC_RecvData);
    connect(oAC.get(), &cAutoComm::AllOK, this, &AutoFind::oAC_AllOK);

    oAC->SetTrialRule([this](const ByteArray& heard) { return JudgeTrial(heard); });
    oAC->InitComm(oComm_, Timer1_, probe);
    oAC->StartAutoDetect();
}

void AutoFind::oAC_StartDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate) {
    heardNoise_ = false;
    emit Progress(
        QStringLiteral("开始检测: COM-%1, 波特率 = %2").arg(CurCommPort).arg(CurBaudrate));
}

void AutoFind::oAC_EndDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate, bool isOK) {
    emit Progress(
        QStringLiteral("完成检测: COM-%1, 波特率 = %2, %3")
            .arg(CurCommPort)
            .arg(CurBaudrate)
            .arg(isOK && !heardNoise_ ? QStringLiteral("通讯正常") : QStringLiteral("通讯超时")));
    // A port held by another program, or a rate its driver refuses, is named.
    if (!isOK) {
        if (const QString why = oComm_.OpenFailureNotice(); !why.isEmpty())
            emit Progress(why);
    }
    heardNoise_ = false;
}

AnswerSearch AutoFind::JudgeTrial(const ByteArray& heard) const {
    return FindAnswer(kProbe, heard, oComm_.Echo().PortEchoes(), true);
}

void AutoFind::oAC_RecvData(ByteArray& outData, bool& isContinue) {
    // The one answer rule: noise, the probe's copy or half a frame is not
    // the module, and is shown as such.
    const AnswerSearch search = JudgeTrial(outData);
    for (const HeardPiece& piece : search.pieces)
        emit Progress(QStringLiteral("收到: \r\n    ") + HeardText(piece, kProbe.address));
    isContinue = search.state != AnswerSearch::State::Found;
    heardNoise_ = isContinue;
    if (isContinue)
        return;
    emit Found(QStringLiteral("COM%1").arg(oAC->ComPort()), oAC->Baudrate());
}

void AutoFind::oAC_AllOK() {
    emit Progress(QStringLiteral("检测完成!"));
    ReleaseEngine();
    emit Ended();
}

void AutoFind::ReleaseEngine() {
    if (!oAC)
        return;
    // We may be inside the engine's own event: cut it off from the port
    // object and the timer now, so that a later burst cannot re-arm the
    // timer, and free it once it has returned.
    disconnect(&oComm_, nullptr, oAC.get(), nullptr);
    disconnect(&Timer1_, nullptr, oAC.get(), nullptr);
    disconnect(oAC.get(), nullptr, this, nullptr);
    oAC.release()->deleteLater();
}

void Bind(AutoFind& search, AutoFindView& view) {
    // The click's first steps: the fields blanked, the button off, and the
    // window's reply path silenced while the engine owns port and timer.
    QObject::connect(&search, &AutoFind::Began, &search, [&view] {
        view.BlankFieldsForSearch();
        view.SetAutoFindEnabled(false);
        view.SetPendingCmd(RequestCode::AutoDetect);
    });
    QObject::connect(&search, &AutoFind::Progress, &search,
                     [&view](const QString& line) { view.AppendMonitor(line); });
    QObject::connect(&search, &AutoFind::Found, &search,
                     [&view](const QString& port, std::int32_t rate) {
                         view.SelectPortByName(port);
                         view.SelectBaudrate(rate);
                     });
    QObject::connect(&search, &AutoFind::Ended, &search,
                     [&view] { view.SetAutoFindEnabled(true); });
}
