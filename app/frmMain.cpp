/*
 * Builds the main window from fixed twip geometry and wires it to a ModuleLink that holds the
 * port, request queue, poller and auto-find search. Button clicks become requests passed through
 * Submit to the link. Replies return through ApplyFieldUpdates, which fills the matching box or
 * list, then feeds the trend and LiveReadings, whose Updated and Dropped signals refresh the range
 * tooltips. A sent write drops the fields it touches from LiveReadings. The commissioning window
 * is created on demand. Closing waits for a running commissioning job before Unload releases the
 * link.
 */
#include "frmMain.h"

#include "AutoFind.h"
#include "BaudRates.h"
#include "ChannelReading.h"
#include "CommissioningWindow.h"
#include "Encodings.h"
#include "Fonts.h"
#include "KeyboardAccess.h"
#include "LineEngine.h"
#include "LinkStatusFrame.h"
#include "LiveReadings.h"
#include "LiveText.h"
#include "MessageBox.h"
#include "ModuleLink.h"
#include "Place.h"
#include "Poller.h"
#include "PortList.h"
#include "PortMessages.h"
#include "PortSettings.h"
#include "RecordKeeper.h"
#include "RequestQueue.h"
#include "SerialLibrary.h"
#include "ThermoChecksPanel.h"
#include "ThermocoupleTypes.h"
#include "TickCounter.h"
#include "TitleColour.h"
#include "TrafficMonitor.h"
#include "TrendLink.h"
#include "Twips.h"
#include "TypeFacts.h"
#include "WrittenValues.h"
#include "cComm.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <map>

namespace {

// Point size for the window's own font and for controls given no other size.
constexpr qreal kWindowPt = 14.25;

const QString kChoose = QStringLiteral("请选择");
const QString kOffsetRange = QStringLiteral("设置范围为(-12.8~12.7)");
const QString kFrameRange = QStringLiteral("(-12.8-12.7)");

// Created through Place with the given name, geometry and point size, then given its caption.
QPushButton* Button(QWidget* parent, const char* name, const QString& caption,
                    const QRect& geometry, qreal pt = kWindowPt) {
    auto* button = Place<QPushButton>(parent, name, geometry, pt);
    button->setText(caption);
    return button;
}

QGroupBox* Frame(QWidget* parent, const char* name, const QString& caption, const QRect& geometry,
                 qreal pt) {
    auto* frame = Place<QGroupBox>(parent, name, geometry, pt);
    frame->setTitle(caption);
    return frame;
}

QLineEdit* TextBox(QWidget* parent, const char* name, const QString& text, const QRect& geometry) {
    auto* box = Place<QLineEdit>(parent, name, geometry, kWindowPt);
    box->setAlignment(Qt::AlignCenter);
    box->setText(text);
    return box;
}

QComboBox* List(QWidget* parent, const char* name, const QStringList& items, const QRect& geometry,
                qreal pt) {
    auto* list = Place<QComboBox>(parent, name, geometry, pt);
    list->addItems(items);
    return list;
}

// A list of the module's rates; each entry carries its rate in bits per second.
QComboBox* RateList(QWidget* parent, const char* name, const QRect& geometry) {
    // Item data carries the rate, so Combt->currentData() goes straight to link_->Open and
    // SelectBaudrate finds an entry by rate.
    auto* list = Place<QComboBox>(parent, name, geometry, 10.5);
    for (const int rate : ModuleBaud::kRates)
        list->addItem(QString::number(rate), rate);
    return list;
}

// A list with an editable text field that says "请选择" until an item is chosen.
QComboBox* TypeList(QWidget* parent, const char* name, const QRect& geometry) {
    // A list position is the type code: TypeOfCode takes it, and WriteType sends TypePosition as
    // the code. Only positions that map to a type get a tooltip.
    auto* list = List(parent, name, ThermocoupleType::Letters(), geometry, 10.5);
    // Each type's metals, working range and tolerance, where the choice is made.
    for (int code = 0; code < list->count(); ++code)
        if (const auto type = Thermo::TypeOfCode(code))
            list->setItemData(code, Thermo::TypeTooltip(*type), Qt::ToolTipRole);
    // Editable with NoInsert, so typing adds no entry; index -1 with the "请选择" text shows nothing
    // chosen.
    list->setEditable(true);
    list->setInsertPolicy(QComboBox::NoInsert);
    list->setCurrentIndex(-1);
    list->setEditText(kChoose);
    return list;
}

// Selects a position the list holds; any other position leaves the list
// exactly as it was (QComboBox would clear its selection instead).
void SelectPosition(QComboBox* list, int position) {
    if (position >= 0 && position < list->count())
        list->setCurrentIndex(position);
}

// The selected type, or -1 when the text field shows no item of the list
// ("请选择", or text typed in by hand).
int TypePosition(const QComboBox* list) {
    // "请选择", or typed text that matches no entry, gives -1, which WriteType and Command15_Click
    // refuse.
    return list->findText(list->currentText());
}

void InvalidNumber() {
    ShowMessage(kInvalidNumberText, MsgIcon::Information);
}

void NothingChosen() {
    // Shown with a line break after the text and no icon.
    ShowMessage(kNothingChosenText + QStringLiteral("\r\n"), MsgIcon::None);
}

} // namespace

// All four timers are made in the same mode.
frmMain::frmMain(SerialLibrary& library, TickCounter& ticks, UiTimer::Mode timerMode,
                 QWidget* parent)
    : QWidget(parent), timerPCComm(timerMode), Timer1(timerMode), timerReplyWindow(timerMode),
      timerPoll(timerMode) {
    InstallFontSubstitutions();
    trend_ = std::make_unique<TrendLink>(*this);
    // The function given to LiveReadings submits the read of both channel temperatures, then the
    // module temperature: channel before module, the order in which WiringCheckDialog::Take pairs
    // them.
    readings_ = std::make_unique<LiveReadings>([this] {
        for (const RequestCode code : {RequestCode::ReadBothTemps, RequestCode::ReadModuleTemp})
            Submit(code, FindReadRequest(code)->request);
    });
    // Controls first: Load connects to them and fills their lists.
    BuildControls();
    Load(library, ticks);
}

frmMain::~frmMain() {
    // Unload closes the trend and commissioning windows and releases the link, which closes the
    // port.
    Unload();
    // Before the record store it works with.
    delete commissioning_.data();
}

void frmMain::BuildControls() {
    setWindowTitle(QStringLiteral("QX57 调试软件 WWW.KORVANE.EXAMPLE"));
    // Fixed single border with only the close box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // 10635 × 6705 twips gives a fixed 709 × 447 pixels.
    setFixedSize(Twips(0, 0, 10635, 6705).size());
    setFont(SongTi(kWindowPt));

    // Created first, so it leads the tab order.
    txtMonitor = Place<QPlainTextEdit>(this, "txtMonitor", Twips(270, 4860, 10230, 1605), 9);
    txtMonitor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // AppendMonitor writes to txtMonitor through this.
    monitor_ = std::make_unique<TrafficMonitor>(*txtMonitor);

    Label5 = Place<QLabel>(this, "Label5", Twips(225, 120, 10260, 615), 27.75);
    Label5->setFont(SongTi(27.75, true));
    Label5->setText(QStringLiteral("QX57调试软件"));
    Label5->setAlignment(Qt::AlignCenter);
    KeepTitleBlue(*Label5);

    Frame1 = Frame(this, "Frame1", QStringLiteral("通迅口"), Twips(240, 840, 3930, 1095), 9);
    ComboPort = Place<PortList>(Frame1, "ComboPort", Twips(120, 240, 975, 300), 9);
    Combt = RateList(Frame1, "Combt", Twips(1200, 240, 1215, 330));
    Combt->setToolTip(kNo43000Text);
    cmdClosePort =
        Button(Frame1, "cmdClosePort", QStringLiteral("关闭"), Twips(480, 600, 555, 345), 9);
    cmdOpenPort =
        Button(Frame1, "cmdOpenPort", QStringLiteral("打开"), Twips(1440, 585, 585, 345), 9);
    // SetButtonState enables it only while no port is open and no search runs.
    Command1 = Button(Frame1, "Command1", QStringLiteral("自动查找"), Twips(2475, 225, 1335, 735));
    Command1->setToolTip(QStringLiteral("请先关闭串口"));

    Frame3 =
        Frame(this, "Frame3", QStringLiteral("实时温度(℃)"), Twips(270, 2160, 3135, 1755), 10.5);
    CH1 = TextBox(Frame3, "CH1", QString(), Twips(105, 315, 1695, 375));
    Command8 = Button(Frame3, "Command8", QStringLiteral("读取"), Twips(2025, 315, 855, 375));
    CH2 = TextBox(Frame3, "CH2", QString(), Twips(90, 765, 1695, 375));
    Command9 = Button(Frame3, "Command9", QStringLiteral("读取"), Twips(2010, 765, 855, 375));
    Command12 =
        Button(Frame3, "Command12", QStringLiteral("读取所有"), Twips(675, 1260, 1665, 375), 10.5);

    Frame2 =
        Frame(this, "Frame2", QStringLiteral("偏移值设置"), Twips(3600, 2160, 3135, 1755), 10.5);
    Frame2->setToolTip(kFrameRange);
    Command24 = Button(Frame2, "Command24", QStringLiteral("Reset"), Twips(2340, 0, 780, 330), 9);
    Command3 = Button(Frame2, "Command3", QStringLiteral("设置"), Twips(120, 360, 855, 375));
    just1 = TextBox(Frame2, "just1", QStringLiteral("0"), Twips(1080, 360, 855, 375));
    just1->setToolTip(kOffsetRange);
    Command2 = Button(Frame2, "Command2", QStringLiteral("读取"), Twips(2160, 360, 855, 375));
    Command13 = Button(Frame2, "Command13", QStringLiteral("设置"), Twips(135, 810, 855, 375));
    just2 = TextBox(Frame2, "just2", QStringLiteral("0"), Twips(1095, 810, 855, 375));
    just2->setToolTip(kOffsetRange);
    Command14 = Button(Frame2, "Command14", QStringLiteral("读取"), Twips(2175, 810, 855, 375));
    Command19 =
        Button(Frame2, "Command19", QStringLiteral("设置所有"), Twips(135, 1260, 1350, 375), 10.5);
    Command22 =
        Button(Frame2, "Command22", QStringLiteral("读取所有"), Twips(1620, 1260, 1395, 375), 10.5);

    Frame4 = Frame(this, "Frame4", QStringLiteral("传感器类型设置"), Twips(6840, 2115, 3675, 1755),
                   10.5);
    Frame4->setToolTip(kFrameRange);
    Command10 = Button(Frame4, "Command10", QStringLiteral("Reset"), Twips(2745, 0, 780, 330), 9);
    Command26 = Button(Frame4, "Command26", QStringLiteral("设置"), Twips(135, 360, 735, 375));
    Array_type_CH1 = TypeList(Frame4, "Array_type_CH1", Twips(990, 405, 1215, 330));
    Command27 = Button(Frame4, "Command27", QStringLiteral("读取CH1"), Twips(2295, 360, 1230, 375));
    Command41 = Button(Frame4, "Command41", QStringLiteral("设置"), Twips(135, 855, 735, 375));
    Array_type_CH2 = TypeList(Frame4, "Array_type_CH2", Twips(990, 900, 1215, 330));
    Command40 = Button(Frame4, "Command40", QStringLiteral("读取CH2"), Twips(2295, 855, 1230, 375));
    Command15 =
        Button(Frame4, "Command15", QStringLiteral("设置所有"), Twips(135, 1260, 1350, 375), 10.5);
    Command11 =
        Button(Frame4, "Command11", QStringLiteral("读取所有"), Twips(1620, 1260, 1395, 375), 10.5);

    Frame5 = Frame(this, "Frame5", QStringLiteral("站地址设置"), Twips(270, 3960, 3135, 855), 10.5);
    Command21 = Button(Frame5, "Command21", QStringLiteral("设置"), Twips(120, 360, 855, 375));
    fhGPRSaddr = TextBox(Frame5, "fhGPRSaddr", QStringLiteral("1"), Twips(1080, 360, 855, 375));
    Command20 = Button(Frame5, "Command20", QStringLiteral("读取"), Twips(2160, 360, 855, 375));

    Frame7 = Frame(this, "Frame7", QStringLiteral("波特率"), Twips(3600, 3960, 3135, 855), 10.5);
    Command6 = Button(Frame7, "Command6", QStringLiteral("设置"), Twips(120, 360, 735, 375));
    bt = RateList(Frame7, "bt", Twips(960, 360, 1215, 330));
    // Starts with nothing chosen, unlike Combt, which Load sets from the saved settings.
    bt->setCurrentIndex(-1);
    bt->setToolTip(kNo43000Text);
    Command7 = Button(Frame7, "Command7", QStringLiteral("读取"), Twips(2280, 360, 735, 375));

    Frame6 = Frame(this, "Frame6", QStringLiteral("模块温度"), Twips(6840, 3960, 3135, 855), 10.5);
    NtcTemp = TextBox(Frame6, "NtcTemp", QStringLiteral("1"), Twips(240, 360, 1695, 375));
    Command25 = Button(Frame6, "Command25", QStringLiteral("读取"), Twips(2160, 360, 855, 375));

    // In the empty area right of the port panel.
    Frame8 = new LinkStatusFrame(this);

    // Overlaps the monitor's top right corner and lies above it.
    Command23 = Button(this, "Command23", QStringLiteral("CLR"), Twips(9405, 4815, 825, 330));
    Command23->raise();

    // Run after every control exists.
    MakeKeyboardAccessible(*this);
    txtMonitor->setFocus();
    // After setFixedSize, since CentreOnScreen centres by the window's own rectangle.
    CentreOnScreen(*this);
}

void frmMain::Load(SerialLibrary& library, TickCounter& ticks) {
    // This window serves the link in both callback roles.
    link_ = std::make_unique<ModuleLink>(
        library, ticks, LinkTimers{timerPCComm, Timer1, timerReplyWindow, timerPoll}, *this, *this);

    // link_ already exists, so PortState can read the port's state.
    SetButtonState();
    FillPortList();
    // A saved position outside the list leaves Combt on its first entry, which addItems selected.
    SelectPosition(Combt, PortSettings::ReadPosition("Baudrate", Combt->count()));

    connect(cmdOpenPort, &QPushButton::clicked, this, &frmMain::cmdOpenPort_Click);
    connect(cmdClosePort, &QPushButton::clicked, this, &frmMain::cmdClosePort_Click);
    connect(link_.get(), &ModuleLink::PortGone, this, &frmMain::oComm_OnPortGone);
    connect(link_.get(), &ModuleLink::RateFollowed, this, &frmMain::link_RateFollowed);
    connect(&link_->Status(), &LinkStatus::Changed, this,
            [this] { Frame8->Show(link_->Status()); });
    connect(readings_.get(), &LiveReadings::Updated, this, &frmMain::ShowRanges);
    connect(readings_.get(), &LiveReadings::Dropped, this, &frmMain::ShowRanges);
    // Whatever a write goes out to is read again before anything is judged
    // or shown as the module's.
    connect(&link_->Queue(), &RequestQueue::Sent, this, [this](const QueuedRequest& sent) {
        if (sent.request.IsWrite())
            readings_->Drop(FieldsAt(sent.request.firstRegister, sent.request.count));
    });
    // The blocker keeps a checkbox that mirrors the poller from running chkPoll_Toggled and
    // starting or stopping polling again.
    connect(&link_->Polling(), &Poller::RunningChanged, this, [this](bool running) {
        const QSignalBlocker quiet(Frame8->chkPoll);
        Frame8->chkPoll->setChecked(running);
        trend_->SetContinuousReading(running);
    });
    connect(Frame8->chkPoll, &QCheckBox::toggled, this, &frmMain::chkPoll_Toggled);
    // A new interval restarts polling only while it runs.
    connect(Frame8->cboInterval, &QComboBox::currentIndexChanged, this, [this] {
        if (link_->Polling().Running())
            StartPolling();
    });
    connect(Frame8->cmdTrend, &QPushButton::clicked, this, &frmMain::ShowTrendWindow);
    connect(Frame8->cmdRecord, &QPushButton::clicked, this, &frmMain::ShowCommissioningWindow);
    connect(Frame8->chkShowPoll, &QCheckBox::toggled, this,
            [this](bool on) { link_->Queue().ShowPollFrames = on; });
    connect(Command1, &QPushButton::clicked, this, [this] {
        if (link_)
            link_->Search().Command1_Click();
    });
    connect(Command23, &QPushButton::clicked, this, [this] { monitor_->Clear(); });
    connect(bt, &QComboBox::currentIndexChanged, this, &frmMain::GuardBaudList);
    // Leaving bt by focus also runs the guard, through eventFilter.
    bt->installEventFilter(this);
    WireDeviceButtons();
}

void frmMain::FillPortList() {
    std::vector<std::int32_t> ports;
    // Fills `ports` and returns how many it found.
    const std::int32_t count = link_->Port().GetComPortList(ports);
    ReportDeniedPorts();
    // Connected even when no port is found, so a later drop-down can still refresh the list. The
    // connection comes before ShowPorts, so ShowChosenPath runs while entries are still being
    // added.
    connect(ComboPort, &QComboBox::currentIndexChanged, this, &frmMain::ShowChosenPath);
    connect(ComboPort, &PortList::AboutToOpen, this, &frmMain::ComboPort_DropDown);
    if (count <= 0) {
        ::ShowMessage(QStringLiteral("未发现串口!"), MsgIcon::Information, QStringLiteral("警告"));
        return;
    }
    ShowPorts(ports, count);
    // The saved position; ShowChosenPath follows once every entry has its tooltip.
    ComboPort->setCurrentIndex(PortSettings::ReadPosition("ComPort", ComboPort->count()));
    ShowChosenPath();
}

void frmMain::ShowChosenPath() {
    // The closed list shows the chosen adapter's device too. Filling the list
    // selects its first entry before that entry has its path, so this runs
    // again once the list is complete.
    SetLiveToolTip(*ComboPort, ComboPort->currentData(Qt::ToolTipRole).toString());
}

void frmMain::ShowPorts(const std::vector<std::int32_t>& ports, std::int32_t count) {
    // Cleared first, so item i is ports[i] and setItemData reaches the entry just added.
    ComboPort->clear();
    for (std::int32_t i = 0; i < count; ++i) {
        ComboPort->addItem(QStringLiteral("COM%1").arg(ports[i]), ports[i]);
        // Two alike adapters told apart: device, by-id name, maker, model, serial.
        ComboPort->setItemData(i, PortFactsText(link_->Port().Facts(ports[i])), Qt::ToolTipRole);
    }
}

void frmMain::ComboPort_DropDown() {
    // An open port, or one a search is trying, keeps the list as it is.
    if (!link_ || link_->Port().PortOpen() || (link_ && link_->Search().Running()))
        return;
    // The port number is kept, not the position, because positions move when adapters come and go.
    const QVariant chosen = ComboPort->currentData();
    std::vector<std::int32_t> ports;
    const std::int32_t count = link_->Port().RefreshComPortList(ports);
    ReportDeniedPorts();
    ShowPorts(ports, count);
    // A chosen port that has gone leaves nothing chosen rather than another port.
    ComboPort->setCurrentIndex(chosen.isValid() ? ComboPort->findData(chosen) : -1);
    ShowChosenPath();
}

void frmMain::ReportDeniedPorts() {
    // Each refresh of the list reports again, and AppendOnce keeps each notice to one line in the
    // monitor.
    for (const std::int32_t port : link_->Port().PortsDenied())
        AppendOnce(NoPermissionMessage(link_->Port().DevicePath(port)));
    for (const std::int32_t port : link_->Port().PortsBusy())
        AppendOnce(link_->Port().BusyNotice(port));
}

// portNotesShown_ keeps every notice for the window's life, so the same text is never appended
// twice.
void frmMain::AppendOnce(const QString& text) {
    if (portNotesShown_.contains(text))
        return;
    portNotesShown_.insert(text);
    AppendMonitor(text);
}

void frmMain::WireDeviceButtons() {
    // Every device button goes through this guard before its handler.
    auto onClick = [this](QPushButton* button, auto handler) {
        connect(button, &QPushButton::clicked, this, [this, handler] {
            if (!link_) // nothing is sent once the window has unloaded
                return;
            // A search has the port and the reply timer on loan and leaves no
            // port open for the technician: the request goes nowhere, and the
            // search runs on untouched.
            if (link_->Search().Running())
                return link_->Cycle().TellPortClosed();
            handler();
        });
    };
    // The read buttons and the request each sends.
    const std::pair<QPushButton*, RequestCode> reads[]{
        {Command8, RequestCode::ReadCh1},          {Command9, RequestCode::ReadCh2},
        {Command12, RequestCode::ReadBothTemps},   {Command25, RequestCode::ReadModuleTemp},
        {Command20, RequestCode::ReadStation},     {Command7, RequestCode::ReadBaud},
        {Command2, RequestCode::ReadOffsetCh1},    {Command14, RequestCode::ReadOffsetCh2},
        {Command22, RequestCode::ReadBothOffsets}, {Command27, RequestCode::ReadTypeCh1},
        {Command40, RequestCode::ReadTypeCh2},     {Command11, RequestCode::ReadBothTypes},
    };
    // The read buttons send the request stored for their code; Q_ASSERT is compiled out of release
    // builds.
    for (const auto& [button, code] : reads) {
        const ReadRequest* request = FindReadRequest(code);
        Q_ASSERT(request);
        onClick(button, [this, request] { Submit(request->code, request->request); });
    }
    onClick(Command21, [this] { Command21_Click(); });
    onClick(Command6, [this] { Command6_Click(); });
    onClick(Command3, [this] { WriteOffset(1); });
    onClick(Command13, [this] { WriteOffset(2); });
    onClick(Command19, [this] { Command19_Click(); });
    onClick(Command26, [this] { WriteType(1); });
    onClick(Command41, [this] { WriteType(2); });
    onClick(Command15, [this] { Command15_Click(); });
    // The offset frame's "Reset" only fills in zeros: it works during a search too.
    connect(Command24, &QPushButton::clicked, this, &frmMain::Command24_Click);
    // Command10, the type frame's "Reset", has no action.
}

// A search comes first, since it has the port on loan whatever the port's state.
frmMain::PortPanelState frmMain::PortState() const {
    if (searching_)
        return PortPanelState::Searching;
    return link_ && link_->Port().PortOpen() ? PortPanelState::Open : PortPanelState::Closed;
}

void frmMain::SetButtonState() {
    const PortPanelState state = PortState();
    const bool open = state == PortPanelState::Open;
    // Port and rate choice, open and close follow whether a port is open.
    ComboPort->setEnabled(!open);
    cmdOpenPort->setEnabled(!open);
    cmdClosePort->setEnabled(open);
    // Auto-find is off while a port is open and while it runs, not after an
    // "打开" that failed.
    Command1->setEnabled(state == PortPanelState::Closed);
    // Continuous reading needs the technician's port.
    Frame8->chkPoll->setEnabled(open);
}

void frmMain::cmdOpenPort_Click() {
    if (!link_)
        return;
    // The search has the port on loan and leaves it closed when it ends.
    if (PortState() == PortPanelState::Searching)
        return link_->Cycle().TellPortClosed();
    OpenChosenPort();
}

// With no port chosen nothing is opened and nothing is stored. With `fresh`, the readings held
// from before are forgotten and the range tooltips cleared. The port and rate positions are stored
// even when the open fails.
bool frmMain::OpenChosenPort(bool fresh) {
    if (ComboPort->currentIndex() < 0)
        return false;
    const bool open =
        link_->Open(ComboPort->currentData().toInt(), Combt->currentData().toInt(), fresh);
    if (fresh) {
        readings_->Forget();
        ShowRanges();
    }
    SetButtonState();
    const QString unsaved =
        PortSettings::StorePositions(ComboPort->currentIndex(), Combt->currentIndex());
    if (!unsaved.isEmpty())
        AppendMonitor(QStringLiteral("无法保存串口设置: ") + unsaved);
    return open;
}

void frmMain::link_RateFollowed(int how, int newRate, int oldRate, const QString& reason) {
    using Follow = RateFollow;
    // `how` arrives as an int and is read as a RateFollow.
    const auto follow = static_cast<Follow>(how);
    // Combt follows the module to the new rate unless the port stayed at the old one.
    if (follow != Follow::StillAtOldRate)
        SelectBaudrate(newRate);
    SetButtonState();
    const QString unsaved =
        PortSettings::StorePositions(ComboPort->currentIndex(), Combt->currentIndex());
    if (!unsaved.isEmpty())
        AppendMonitor(QStringLiteral("无法保存串口设置: ") + unsaved);
    // AtNewRate and Silent share a message; PortFailed falls through to the line after the switch,
    // with the reason added when one is given.
    switch (follow) {
    case Follow::AtNewRate:
    case Follow::Silent:
        return AppendMonitor(QStringLiteral("已按新波特率 %1 重新打开串口").arg(newRate));
    case Follow::StillAtOldRate:
        return AppendMonitor(RateNotTakenMessage(newRate, oldRate));
    case Follow::PortFailed:
        break;
    }
    AppendMonitor(QStringLiteral("无法按新波特率 %1 重新打开串口").arg(newRate) +
                  (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
}

void frmMain::cmdClosePort_Click() {
    if (!link_)
        return;
    link_->Close();
    SetButtonState();
}

void frmMain::oComm_OnPortGone() {
    SetButtonState();
    AppendMonitor(PortLostMessage(link_->Port().LastError()));
}

// Unchecking stops polling. Checking without an open port unchecks the box again, with signals
// blocked so this is not re-entered, and reports the port closed.
void frmMain::chkPoll_Toggled(bool on) {
    if (!on)
        return link_->Polling().Stop();
    if (PortState() != PortPanelState::Open) {
        const QSignalBlocker quiet(Frame8->chkPoll);
        Frame8->chkPoll->setChecked(false);
        return link_->Cycle().TellPortClosed();
    }
    StartPolling();
}

// Start returns the interval the poller uses. When it differs from the one asked for, the monitor
// explains, and the list moves to it with signals blocked so the restart in Load does not run.
void frmMain::StartPolling() {
    const int wanted = Frame8->IntervalS();
    const int rate = link_->Port().LineRate();
    const int used = link_->Polling().Start(wanted, rate);
    if (used == wanted)
        return;
    AppendMonitor(QStringLiteral("间隔 %1 s 短于 %2 波特下的一次往返 (约 %3 ms), 改用 %4 s")
                      .arg(wanted)
                      .arg(rate)
                      .arg(Poller::RoundTripMs(rate))
                      .arg(used));
    const QSignalBlocker quiet(Frame8->cboInterval);
    Frame8->SelectInterval(used);
}

void frmMain::Submit(RequestCode code, const ModbusRequest& request) {
    link_->Submit(code, request);
}

void frmMain::GuardBaudList() {
    const int position = bt->currentIndex();
    // A position the guard changes is set again, which emits currentIndexChanged and runs the
    // guard on the new position.
    const int guarded = GuardBaudPosition(position);
    if (guarded != position)
        bt->setCurrentIndex(guarded);
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == bt && event->type() == QEvent::FocusOut)
        GuardBaudList();
    // Events are never consumed here.
    return QWidget::eventFilter(watched, event);
}

void frmMain::Command21_Click() {
    // Text that does not encode as a station address sends nothing.
    const std::optional<std::uint16_t> address = EncodeStation(fhGPRSaddr->text());
    if (!address)
        return InvalidNumber();
    Submit(RequestCode::Write, WriteStationRequest(*address));
}

void frmMain::Command6_Click() {
    if (bt->currentIndex() < 0)
        return NothingChosen();
    // The list position is sent as the rate code; ApplyFieldUpdates maps a code read back to a
    // position.
    Submit(RequestCode::Write, WriteBaudRequest(bt->currentIndex()));
}

void frmMain::WriteOffset(int channel) {
    const std::optional<std::uint16_t> tenths =
        EncodeOffset((channel == 1 ? just1 : just2)->text());
    if (!tenths)
        return InvalidNumber();
    Submit(RequestCode::Write, WriteOffsetRequest(channel, *tenths));
}

void frmMain::Command19_Click() {
    const std::optional<std::uint16_t> ch1 = EncodeOffset(just1->text());
    const std::optional<std::uint16_t> ch2 = EncodeOffset(just2->text());
    // Both boxes must parse, or neither offset is written.
    if (!ch1 || !ch2)
        return InvalidNumber();
    Submit(RequestCode::Write, WriteBothOffsetsRequest(*ch1, *ch2));
}

void frmMain::WriteType(int channel) {
    const int type = TypePosition(channel == 1 ? Array_type_CH1 : Array_type_CH2);
    if (type < 0)
        return NothingChosen();
    Submit(RequestCode::Write, WriteTypeRequest(channel, type));
}

void frmMain::Command15_Click() {
    const int ch1 = TypePosition(Array_type_CH1);
    const int ch2 = TypePosition(Array_type_CH2);
    if (ch1 < 0 || ch2 < 0)
        return NothingChosen();
    Submit(RequestCode::Write, WriteBothTypesRequest(ch1, ch2));
}

// Fills in zeros only; nothing goes to the module until "设置".
void frmMain::Command24_Click() {
    just1->setText(QStringLiteral("0"));
    just2->setText(QStringLiteral("0"));
}

cComm* frmMain::oComm() const {
    // Null once Unload has released the link.
    return link_ ? &link_->Port() : nullptr;
}

RequestCode frmMain::PendingCmd() const {
    // Without a link, Write is given as the pending code.
    return link_ ? link_->Cycle().PendingCmd : RequestCode::Write;
}

bool frmMain::AllowMonitor() const {
    return link_ && link_->Cycle().AllowMonitor;
}

void frmMain::AppendMonitor(const QString& text) {
    monitor_->AppendMonitor(text);
}

// Each field's control. The return after the switch is reached only by a value the switch does not
// list.
QWidget* frmMain::ControlOf(Field field) const {
    switch (field) {
    case Field::Ch1Temperature:
        return CH1;
    case Field::Ch2Temperature:
        return CH2;
    case Field::ModuleTemperature:
        return NtcTemp;
    case Field::Ch1Offset:
        return just1;
    case Field::Ch2Offset:
        return just2;
    case Field::StationAddress:
        return fhGPRSaddr;
    case Field::ModuleBaud:
        return bt;
    case Field::Ch1Type:
        return Array_type_CH1;
    case Field::Ch2Type:
        return Array_type_CH2;
    }
    return nullptr;
}

// Only text boxes are blanked; lists keep their selection.
void frmMain::BlankFields(const std::vector<Field>& fields) {
    for (const Field field : fields)
        if (auto* text = qobject_cast<QLineEdit*>(ControlOf(field)))
            text->setText(BlankText(field));
}

// Controls first, then the trend, and LiveReadings last, so anything that follows Updated finds
// the boxes already showing these values.
void frmMain::ApplyFieldUpdates(const std::vector<FieldUpdate>& updates) {
    for (const FieldUpdate& update : updates) {
        QWidget* control = ControlOf(update.field);
        if (auto* text = qobject_cast<QLineEdit*>(control))
            text->setText(FieldText(update));
        else if (auto* list = qobject_cast<QComboBox*>(control))
            // A code the list does not hold leaves it as it was; bt's guard
            // shows code 8 as "9600".
            SelectPosition(list, ListPosition(update).value_or(-1));
    }
    trend_->TakeReadings(updates);
    readings_->Take(updates);
}

void frmMain::ShowRanges() {
    // Against the type the module last said the channel has; the value
    // itself stays as the module sent it.
    QString texts[2];
    // texts is indexed by channel number minus one, so channels are 1 and 2.
    for (const Thermo::ChannelFields& channel : Thermo::Channels()) {
        const auto reading = readings_->Latest(channel.temperature);
        const auto type = readings_->Latest(channel.type);
        // A verdict is there only with both a reading and a type code; the dereference of
        // TypeOfCode below relies on that code mapping to a type.
        const auto verdict =
            reading && type ? Thermo::CheckReading(reading->value, type->value) : std::nullopt;
        const QString text =
            verdict ? Thermo::RangeText(*Thermo::TypeOfCode(type->value), *verdict) : QString();
        // The tooltip is cleared when either reading or type is missing.
        SetLiveToolTip(*ControlOf(channel.temperature), text);
        texts[channel.channel - 1] = text;
    }
    Frame8->ShowRanges(texts[0], texts[1]);
}

void frmMain::ShowTrendWindow() {
    trend_->ShowWindow();
}

void frmMain::ShowCommissioningWindow() {
    if (!link_)
        return;
    // Created at the first request; later requests only bring it forward.
    if (!commissioning_) {
        commissioning_ =
            new CommissioningWindow(*link_, *readings_, trend_->Model(), Records(), this);
        // The wiring checks' results go into the record of the module checked.
        auto* checks = new ThermoChecksPanel(*readings_, commissioning_);
        connect(checks, &ThermoChecksPanel::CheckDone, commissioning_,
                &CommissioningWindow::AddCheck);
        commissioning_->AddChecks(checks);
        CentreOnScreen(*commissioning_);
    }
    BringToFront(*commissioning_);
}

CommissioningWindow* frmMain::Commissioning() const {
    return commissioning_.data();
}

RecordKeeper& frmMain::Records() {
    // Created on first use from RecordStoreAddress and kept for the window's life.
    if (!records_)
        records_ = std::make_unique<RecordKeeper>(RecordStoreAddress());
    return *records_;
}

void frmMain::ShowMessage(const QString& text) {
    ::ShowMessage(text, MsgIcon::Information);
}

void frmMain::BlankFieldsForSearch() {
    // Only CH1, just1 and the station address are blanked, with a space, and bt goes to its first
    // position.
    CH1->setText(QStringLiteral(" "));
    SelectPosition(bt, 0);
    just1->setText(QStringLiteral(" "));
    fhGPRSaddr->setText(QStringLiteral(" "));
}

// Auto-find turns its button off as a search begins and on as it ends.
void frmMain::SetAutoFindEnabled(bool enabled) {
    // The port is released for the search as it begins; SetButtonState then reads searching_.
    searching_ = !enabled;
    if (searching_ && link_)
        link_->LineClosed();
    SetButtonState();
}

void frmMain::SetPendingCmd(RequestCode code) {
    if (link_)
        link_->Cycle().PendingCmd = code;
}

void frmMain::SelectPortByName(const QString& name) {
    SelectPosition(ComboPort, ComboPort->findText(name));
}

void frmMain::SelectBaudrate(std::int32_t baudrate) {
    SelectPosition(Combt, Combt->findData(baudrate));
}

void frmMain::closeEvent(QCloseEvent* event) {
    // A commissioning job is let finish the write on the line and say what
    // it did before the port closes: never a module half-written unsaid.
    if (commissioning_ && commissioning_->JobRunning()) {
        event->ignore();
        // closeAfterJob_ makes the connection and StopForClose happen once, however often close is
        // tried. The queued JobStopped closes again after its handler returns, and with no job
        // running that close goes through.
        if (!closeAfterJob_) {
            closeAfterJob_ = true;
            connect(commissioning_, &CommissioningWindow::JobStopped, this, &QWidget::close,
                    Qt::QueuedConnection);
            commissioning_->StopForClose();
        }
        return;
    }
    Unload(); // never cancelled otherwise
    event->accept();
}

// Runs from closeEvent and again from the destructor. The second time link_ is already empty, so
// every handler that tests link_ does nothing.
void frmMain::Unload() {
    trend_->CloseWindow();
    // Closed, not deleted: a file dialog of its own may be open, in an
    // event loop of its own, when the session ends the tool.
    if (commissioning_)
        commissioning_->close();
    link_.reset(); // closes the port
}
