/*
 * Runs one wiring check in a dialog. The constructor starts the tick at kTickMs and asks at once.
 * Tick asks again, and Take pairs each channel reading with a module reading after it and feeds
 * the pair to the WiringCheck. Stop detaches from and disables the tick when the check ends, when
 * asks go unanswered, or when the dialog is destroyed. Take returns at once after the check has
 * ended, so the result and Finished come only from the update list that ends it.
 */
#include "WiringCheckDialog.h"

#include "LiveReadings.h"
#include "LiveText.h"
#include "TickCounter.h"
#include "TypeFacts.h"
#include "UiTimer.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kTickMs = 1000; // about one reading a second

// A reading with no Celsius value shows kErrorText instead of a number.
QString ReadingText(const std::optional<double>& celsius) {
    return celsius ? Thermo::CelsiusText(*celsius) + QStringLiteral(" ℃") : kErrorText;
}

} // namespace

WiringCheckDialog::WiringCheckDialog(std::unique_ptr<Thermo::WiringCheck> check,
                                     const Thermo::ChannelFields& channel, LiveReadings& readings,
                                     UiTimer& tick, TickCounter& ticks, QWidget* parent)
    : QDialog(parent), check_(std::move(check)), channel_(channel), readings_(readings),
      tick_(tick), ticks_(ticks) {
    setWindowTitle(QStringLiteral("%1 - 通道%2").arg(check_->Title()).arg(channel_.channel));
    setMinimumWidth(440);
    auto* layout = new QVBoxLayout(this);
    const auto label = [this, layout](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setWordWrap(true);
        layout->addWidget(l);
        return l;
    };
    lblInstruction = label("lblInstruction");
    lblInstruction->setText(check_->Instruction());
    lblReading = label("lblReading");
    lblReading->setText(QStringLiteral("等待读数…"));
    lblResult = label("lblResult");
    cmdClose = new QPushButton(QStringLiteral("关闭"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    layout->addWidget(cmdClose, 0, Qt::AlignRight);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::close);

    connect(&readings_, &LiveReadings::Updated, this, &WiringCheckDialog::Take);
    connect(&tick_, &UiTimer::Tick, this, &WiringCheckDialog::Tick);
    // Elapsed time in Take is measured from here; unsigned 32-bit subtraction stays right across a
    // wrap of the count.
    startTick_ = ticks_.GetTickCount();
    tick_.SetInterval(kTickMs);
    tick_.SetEnabled(true);
    Ask();
}

WiringCheckDialog::~WiringCheckDialog() {
    Stop();
}

void WiringCheckDialog::Tick() {
    ++sinceAsked_;
    // Asks on every tick while the last round was answered, on every second tick while it is not.
    // With unanswered_ at 1, the ticks give sinceAsked_ 1 (no ask), then 2 (ask).
    if (unanswered_ == 0 || sinceAsked_ >= 2)
        Ask();
}

void WiringCheckDialog::Ask() {
    // Tested before counting: the constructor's ask takes unanswered_ from 0 to 1, two later asks
    // to 2 and 3, and the fourth attempt stops instead. So kMaxUnanswered asks go out.
    if (unanswered_ >= kMaxUnanswered) {
        Stop();
        ShowLiveText(*lblReading, QStringLiteral("无读数: 请检查串口是否打开, 模块是否应答"));
        return;
    }
    reading_.reset(); // a channel reading that lost its module reading counts no more
    ++unanswered_;
    sinceAsked_ = 0;
    readings_.AskTemperatures();
}

void WiringCheckDialog::Take(const std::vector<FieldUpdate>& updates) {
    if (check_->Ended())
        return;
    for (const FieldUpdate& update : updates) {
        // The outer optional says the channel's reading of this round has come; the inner one is
        // empty for a reading with no Celsius value.
        if (update.field == channel_.temperature)
            reading_ = Thermo::CelsiusOfWire(update.value);
        // A module reading completes a round only after a channel reading, in this list or an
        // earlier one; a module reading alone is passed over.
        if (update.field != Field::ModuleTemperature || !reading_)
            continue;
        // Both of the round are in: one reading for the check.
        const double module = update.value / 10.0;
        const std::uint32_t elapsed = ticks_.GetTickCount() - startTick_;
        check_->Feed({static_cast<std::int64_t>(elapsed), *reading_, module});
        // Any fed reading clears the count, including ones the window took through continuous
        // reading.
        unanswered_ = 0;
        ShowLiveText(*lblReading,
                     QStringLiteral("%1: %2    %3: %4")
                         .arg(FieldLabel(channel_.temperature), ReadingText(*reading_),
                              FieldLabel(Field::ModuleTemperature), ReadingText(module)));
        // Cleared so that the next module reading needs a fresh channel reading.
        reading_.reset();
    }
    if (!check_->Ended())
        return;
    Stop();
    ShowLiveText(*lblResult, check_->ResultText());
    // The result is green for a pass and red otherwise.
    QPalette palette = lblResult->palette();
    palette.setColor(QPalette::WindowText,
                     check_->Passed() ? QColor(0, 120, 40) : QColor(190, 0, 0));
    lblResult->setPalette(palette);
    emit Finished({check_->Title(), check_->Passed(),
                   QStringLiteral("通道%1: %2").arg(channel_.channel).arg(check_->ResultText())});
}

// tick_ is held by reference, not owned, so its connections to this dialog are cut here. When the
// destructor runs this again after an ended check, it repeats the disconnect.
void WiringCheckDialog::Stop() {
    disconnect(&tick_, nullptr, this, nullptr);
    tick_.SetEnabled(false);
}
