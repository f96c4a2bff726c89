/*
 * Keeps readings in shared fixed-size blocks. Append writes into the last block, and beyond
 * maxReadings_ it advances front_ through the first block, erasing that block once it is fully
 * passed. Copies share every block but the one being filled. Time lookups binary-search, relying
 * on Append keeping times ascending.
 */
#include "ReadingSeries.h"

#include <algorithm>
#include <utility>

ReadingSeries::ReadingSeries(qsizetype maxReadings)
    : maxReadings_(std::max<qsizetype>(maxReadings, 1)) {}

ReadingSeries::ReadingSeries(const ReadingSeries& other)
    : maxReadings_(other.maxReadings_), blocks_(other.blocks_), front_(other.front_),
      size_(other.size_), dropped_(other.dropped_) {
    // The block being filled is the one place the other series still
    // writes: this copy takes its own.
    if ((front_ + size_) % kBlockReadings != 0)
        blocks_.back() = std::make_shared<Block>(*blocks_.back());
}

ReadingSeries& ReadingSeries::operator=(const ReadingSeries& other) {
    if (this != &other)
        *this = ReadingSeries(other);
    return *this;
}

ReadingSeries::ReadingSeries(ReadingSeries&& other) noexcept
    : maxReadings_(other.maxReadings_), blocks_(std::move(other.blocks_)),
      front_(std::exchange(other.front_, 0)), size_(std::exchange(other.size_, 0)),
      dropped_(std::exchange(other.dropped_, 0)) {}

ReadingSeries& ReadingSeries::operator=(ReadingSeries&& other) noexcept {
    maxReadings_ = other.maxReadings_;
    blocks_ = std::move(other.blocks_);
    other.blocks_.clear();
    front_ = std::exchange(other.front_, 0);
    size_ = std::exchange(other.size_, 0);
    dropped_ = std::exchange(other.dropped_, 0);
    return *this;
}

void ReadingSeries::Append(qint64 timeMs, std::int16_t tenths) {
    if (size_ > 0)
        timeMs = std::max(timeMs, Last().timeMs);
    const qsizetype end = front_ + size_;
    if (end % kBlockReadings == 0)
        blocks_.push_back(std::make_shared<Block>());
    Block& block = *blocks_.back();
    block.times[static_cast<std::size_t>(end % kBlockReadings)] = timeMs;
    block.tenths[static_cast<std::size_t>(end % kBlockReadings)] = tenths;
    ++size_;
    // With maxReadings 3000, the 3001st reading leaves size 3000, front_ 1 and dropped_ 1. When
    // front_ reaches 1024, the first block is erased and front_ returns to 0.
    if (size_ > maxReadings_) {
        --size_;
        ++dropped_;
        if (++front_ == kBlockReadings) {
            blocks_.erase(blocks_.begin());
            front_ = 0;
        }
    }
}

void ReadingSeries::Clear() {
    // A fresh vector hands its room back, unlike clear().
    std::vector<std::shared_ptr<Block>>().swap(blocks_);
    front_ = 0;
    size_ = 0;
    dropped_ = 0;
}

TrendPoint ReadingSeries::At(qsizetype index) const {
    // `index` counts from the oldest kept reading and must lie in 0..Size()−1.
    const qsizetype at = front_ + index;
    const Block& block = *blocks_[static_cast<std::size_t>(at / kBlockReadings)];
    const auto i = static_cast<std::size_t>(at % kBlockReadings);
    return {block.times[i], block.tenths[i]};
}

template <class Before> qsizetype ReadingSeries::CountWhile(Before before) const {
    qsizetype low = 0, high = size_;
    while (low < high) {
        const qsizetype mid = low + (high - low) / 2;
        if (before(At(mid).timeMs))
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

qsizetype ReadingSeries::FirstAtOrAfter(qint64 timeMs) const {
    return CountWhile([timeMs](qint64 t) { return t < timeMs; });
}

qsizetype ReadingSeries::LastAtOrBefore(qint64 timeMs) const {
    // For times 10, 20, 20, 30, FirstAtOrAfter(20) is 1 and LastAtOrBefore(20) is 3 − 1 = 2.
    return CountWhile([timeMs](qint64 t) { return t <= timeMs; }) - 1;
}
