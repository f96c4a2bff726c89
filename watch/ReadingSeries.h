#pragma once

#include "RegisterMap.h"

#include <QtGlobal>
#include <cstdint>
#include <deque>

// A reading as the module reports it: signed tenths of a degree, with the
// module's error value standing for an open sensor.
constexpr std::int16_t kSensorBreak = RegisterMap::kTemperatureError;

struct TrendPoint {
    qint64 timeMs = 0; // milliseconds since the epoch
    std::int16_t tenths = 0;

    bool IsBreak() const { return tenths == kSensorBreak; }
    bool operator==(const TrendPoint&) const = default;
};

// Every reading of one series, oldest first, in ten bytes each: times and
// values in separate chunked arrays, so a week at one reading a second
// (604,800) takes 6 MB and appending never moves what is stored. Beyond
// `maxReadings` the oldest go, so memory stays bounded however long a
// session runs.
class ReadingSeries {
public:
    explicit ReadingSeries(qsizetype maxReadings);

    // Times never run backwards within a series: a reading stamped before
    // the last one (a clock set back) takes the last one's time.
    void Append(qint64 timeMs, std::int16_t tenths);
    void Clear();

    qsizetype Size() const { return static_cast<qsizetype>(times_.size()); }
    bool IsEmpty() const { return times_.empty(); }
    TrendPoint At(qsizetype index) const;
    TrendPoint Last() const { return At(Size() - 1); }
    // Index of the first reading at or after `timeMs` (Size() if none).
    qsizetype FirstAtOrAfter(qint64 timeMs) const;
    // Index of the last reading at or before `timeMs` (-1 if none).
    qsizetype LastAtOrBefore(qint64 timeMs) const;
    // Readings dropped at the front since the last Clear().
    qint64 Dropped() const { return dropped_; }
    qsizetype MaxReadings() const { return maxReadings_; }

private:
    qsizetype maxReadings_;
    std::deque<qint64> times_;
    std::deque<std::int16_t> tenths_;
    qint64 dropped_ = 0;
};
