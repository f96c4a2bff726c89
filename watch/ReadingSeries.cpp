#include "ReadingSeries.h"

#include <algorithm>

ReadingSeries::ReadingSeries(qsizetype maxReadings)
    : maxReadings_(std::max<qsizetype>(maxReadings, 1)) {}

void ReadingSeries::Append(qint64 timeMs, std::int16_t tenths) {
    if (!times_.empty())
        timeMs = std::max(timeMs, times_.back());
    times_.push_back(timeMs);
    tenths_.push_back(tenths);
    if (Size() > maxReadings_) {
        times_.pop_front();
        tenths_.pop_front();
        ++dropped_;
    }
}

void ReadingSeries::Clear() {
    // Fresh containers hand their blocks back, unlike clear() on a deque
    // that may keep one.
    std::deque<qint64>().swap(times_);
    std::deque<std::int16_t>().swap(tenths_);
    dropped_ = 0;
}

TrendPoint ReadingSeries::At(qsizetype index) const {
    const auto i = static_cast<std::size_t>(index);
    return {times_[i], tenths_[i]};
}

qsizetype ReadingSeries::FirstAtOrAfter(qint64 timeMs) const {
    return std::lower_bound(times_.begin(), times_.end(), timeMs) - times_.begin();
}

qsizetype ReadingSeries::LastAtOrBefore(qint64 timeMs) const {
    return (std::upper_bound(times_.begin(), times_.end(), timeMs) - times_.begin()) - 1;
}
