#pragma once

#include "ChannelReading.h"
#include "CommissioningRecord.h"
#include "WiringCheck.h"

#include <QDialog>
#include <cstdint>
#include <memory>
#include <optional>

class LiveReadings;
class QLabel;
class QPushButton;
class TickCounter;
class UiTimer;

// "短接检查" or "极性检查" on one channel: the instruction, the channel's
// reading and the module temperature as they come, and the result. Each
// tick of `tick` asks for the temperatures through the window's queue; each
// answer of both is one reading for the check, timed by `ticks`. Readings
// the window takes otherwise (continuous reading) count as well. A round
// left unanswered is asked again every other tick; after kMaxUnanswered the
// dialog stops asking (a closed port, a silent module) and says so.

class WiringCheckDialog : public QDialog {
    Q_OBJECT
public:
    WiringCheckDialog(std::unique_ptr<Thermo::WiringCheck> check,
                      const Thermo::ChannelFields& channel, LiveReadings& readings, UiTimer& tick,
                      TickCounter& ticks, QWidget* parent);
    ~WiringCheckDialog() override;

    static constexpr int kMaxUnanswered = 3;

    const Thermo::WiringCheck& Check() const { return *check_; }

signals:
    // The check has ended (not sent when the dialog closes before).
    void Finished(const CheckResult& result);

private:
    void Tick();
    void Ask();
    void Take(const std::vector<FieldUpdate>& updates);
    void Stop();

    std::unique_ptr<Thermo::WiringCheck> check_;
    Thermo::ChannelFields channel_;
    LiveReadings& readings_;
    UiTimer& tick_;
    TickCounter& ticks_;
    std::uint32_t startTick_ = 0;
    int unanswered_ = 0; // asks in a row with no reading for the check
    int sinceAsked_ = 0; // ticks since the last ask
    // The channel's reading of the current round, until the module's comes.
    std::optional<std::optional<double>> reading_;

    QLabel* lblInstruction = nullptr;
    QLabel* lblReading = nullptr;
    QLabel* lblResult = nullptr;
    QPushButton* cmdClose = nullptr;
};
