/*
 * Judges a polarity check from a stream of samples: the first reading is the baseline, and each
 * later one sets the change and may end the check.
 */
#include "PolarityCheck.h"

#include "TypeFacts.h"

#include <cmath>

namespace Thermo {

QString PolarityCheck::Title() const {
    return QStringLiteral("极性检查");
}

QString PolarityCheck::Instruction() const {
    return QStringLiteral("加热热电偶的测量端 (手握或热风), 60 秒内读数应上升至少 2℃");
}

void PolarityCheck::Feed(const CheckSample& sample) {
    if (Ended())
        return;
    // A missing reading ends the check as an open sensor, even before a baseline exists.
    if (!sample.reading) {
        result_.verdict = Verdict::OpenSensor;
        return;
    }
    if (!first_)
        first_ = sample;
    const double change = *sample.reading - *first_->reading;
    result_.change = change;
    // In tenths, as the module reads: a rise of 25.3 to 27.3 is 2.0, not 1.9999.
    const long tenths = std::lround(change * 10);
    const long needed = std::lround(kRise * 10);
    // Time is tested first, so a sample past kWithinMs ends as NoChange even if it shows the rise;
    // with kRise 2.0, needed is 20 tenths.
    if (sample.ms - first_->ms > kWithinMs)
        result_.verdict = Verdict::NoChange; // what came later came too late
    else if (tenths >= needed)
        result_.verdict = Verdict::Passed;
    else if (tenths <= -needed)
        result_.verdict = Verdict::Reversed;
}

QString PolarityCheck::ResultText() const {
    const double change = result_.change.value_or(0);
    switch (result_.verdict) {
    case Verdict::Waiting:
        return {};
    case Verdict::Passed:
        return QStringLiteral("通过: 读数上升 %1℃").arg(CelsiusText(change));
    case Verdict::Reversed:
        // The fall is shown as a positive number.
        return QStringLiteral("极性接反: 读数下降 %1℃").arg(CelsiusText(-change));
    case Verdict::NoChange:
        return QStringLiteral("无变化: 检查接线或传感器");
    case Verdict::OpenSensor:
        return QStringLiteral("传感器断线: 检查接线或传感器");
    }
    return {};
}

} // namespace Thermo
