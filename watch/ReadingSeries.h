#pragma once

#include "RegisterMap.h"

#include <QtGlobal>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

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
// values in fixed blocks, so a week at one reading a second (604,800) takes
// 6 MB and appending never moves what is stored. Beyond `maxReadings` the
// oldest go, so memory stays bounded however long a session runs.
//
// A copy is cheap and may be read on another thread while this series goes
// on: the full blocks, which nobody writes again, are shared; only the block
// being filled is copied.
class ReadingSeries {
public:
    explicit ReadingSeries(qsizetype maxReadings);
    ReadingSeries(const ReadingSeries& other);
    ReadingSeries& operator=(const ReadingSeries& other);
    ReadingSeries(ReadingSeries&& other) noexcept;
    ReadingSeries& operator=(ReadingSeries&& other) noexcept;
    ~ReadingSeries() = default;

    // Times never run backwards within a series: a reading stamped before
    // the last one (a clock set back) takes the last one's time.
    void Append(qint64 timeMs, std::int16_t tenths);
    void Clear();

    qsizetype Size() const { return size_; }
    bool IsEmpty() const { return size_ == 0; }
    TrendPoint At(qsizetype index) const;
    TrendPoint Last() const { return At(Size() - 1); }
    // Index of the first reading at or after `timeMs` (Size() if none).
    qsizetype FirstAtOrAfter(qint64 timeMs) const;
    // Index of the last reading at or before `timeMs` (-1 if none).
    qsizetype LastAtOrBefore(qint64 timeMs) const;
    // Readings dropped at the front since the last Clear().
    qint64 Dropped() const { return dropped_; }
    qsizetype MaxReadings() const { return maxReadings_; }

    // Readings a block holds: 10 kB of them.
    static constexpr qsizetype kBlockReadings = 1024;

private:
    // How many readings, from the oldest on, have a time for which
    // `before(time)` holds; times ascend, so that is where it stops holding.
    template <class Before> qsizetype CountWhile(Before before) const;

    struct Block {
        std::array<qint64, kBlockReadings> times;
        std::array<std::int16_t, kBlockReadings> tenths;
    };

    qsizetype maxReadings_;
    std::vector<std::shared_ptr<Block>> blocks_;
    qsizetype front_ = 0; // readings of blocks_.front() dropped already
    qsizetype size_ = 0;
    qint64 dropped_ = 0;
};
