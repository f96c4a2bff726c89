/*
 * A channel picker and three buttons, each opening a dialog on the chosen channel. At most one
 * dialog is kept, in open_, and a newly opened one replaces it. The short and polarity checks
 * share timerCheck and ticks_ and report through their Finished signal, passed on as CheckDone.
 * The short check first needs the channel's thermocouple type, taken from the latest type reading
 * in readings_.
 */
#include "ThermoChecksPanel.h"

#include "LiveReadings.h"
#include "MessageBox.h"
#include "PolarityCheck.h"
#include "ShortCheck.h"
#include "TypeCheckDialog.h"
#include "WiringCheckDialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

ThermoChecksPanel::ThermoChecksPanel(LiveReadings& readings, QWidget* parent, TickCounter& ticks,
                                     UiTimer::Mode timerMode)
    : QGroupBox(parent), timerCheck(timerMode), readings_(readings), ticks_(ticks) {
    setObjectName(QStringLiteral("ThermoChecksPanel"));
    setTitle(QStringLiteral("热电偶检查"));
    auto* layout = new QVBoxLayout(this);
    cboChannel = new QComboBox(this);
    cboChannel->setObjectName(QStringLiteral("cboChannel"));
    // Items follow Thermo::Channels() in order, so the combo's current index is what the open
    // methods use to pick the channel.
    for (const Thermo::ChannelFields& channel : Thermo::Channels())
        cboChannel->addItem(QStringLiteral("通道%1").arg(channel.channel), channel.channel);
    cboChannel->setToolTip(QStringLiteral("检查的通道"));
    layout->addWidget(cboChannel);
    auto* buttons = new QHBoxLayout;
    const auto button = [this, buttons](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        buttons->addWidget(b);
        return b;
    };
    cmdTypeCheck = button("cmdTypeCheck", QStringLiteral("类型核对"));
    cmdShortCheck = button("cmdShortCheck", QStringLiteral("短接检查"));
    cmdPolarityCheck = button("cmdPolarityCheck", QStringLiteral("极性检查"));
    layout->addLayout(buttons);

    connect(cmdTypeCheck, &QPushButton::clicked, this, &ThermoChecksPanel::OpenTypeCheck);
    connect(cmdShortCheck, &QPushButton::clicked, this, [this] { OpenWiringCheck(true); });
    connect(cmdPolarityCheck, &QPushButton::clicked, this, [this] { OpenWiringCheck(false); });
}

ThermoChecksPanel::~ThermoChecksPanel() {
    // A dialog still open goes first: it lets go of the tick.
    delete open_;
}

void ThermoChecksPanel::OpenTypeCheck() {
    const auto& channel = Thermo::Channels()[static_cast<std::size_t>(cboChannel->currentIndex())];
    auto* dialog = new TypeCheckDialog(channel, readings_, this);
    dialog->setObjectName(QStringLiteral("dlgTypeCheck"));
    Present(dialog);
}

void ThermoChecksPanel::OpenWiringCheck(bool shortCheck) {
    const auto& channel = Thermo::Channels()[static_cast<std::size_t>(cboChannel->currentIndex())];
    std::unique_ptr<Thermo::WiringCheck> check;
    if (shortCheck) {
        // The limit depends on the type's tolerance: the type the module has.
        const auto code = readings_.Latest(channel.type);
        // No type reading yet, or a code TypeOfCode does not know, both stop the short check with
        // a message.
        const auto type = code ? Thermo::TypeOfCode(code->value) : std::nullopt;
        if (!type)
            return ShowMessage(
                QStringLiteral("通道%1的类型未知: 请先读取类型").arg(channel.channel),
                MsgIcon::Information);
        check = std::make_unique<Thermo::ShortCheck>(*type);
    } else {
        check = std::make_unique<Thermo::PolarityCheck>();
    }
    delete open_; // its tick is the one the new check takes
    auto* dialog =
        new WiringCheckDialog(std::move(check), channel, readings_, timerCheck, ticks_, this);
    dialog->setObjectName(shortCheck ? QStringLiteral("dlgShortCheck")
                                     : QStringLiteral("dlgPolarityCheck"));
    // The wiring result is passed on as the panel's CheckDone.
    connect(dialog, &WiringCheckDialog::Finished, this, &ThermoChecksPanel::CheckDone);
    Present(dialog);
}

void ThermoChecksPanel::Present(QDialog* dialog) {
    // open_ is a QPointer, so a dialog that closed and deleted itself reads as null here; the
    // open_ != dialog test keeps the one being presented from being deleted.
    if (open_ && open_ != dialog)
        delete open_;
    open_ = dialog;
    // With WA_DeleteOnClose, closing the dialog frees it and open_ turns null; open() shows it
    // window-modal and returns at once.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}
