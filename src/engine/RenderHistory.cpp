/*
 * Records the source frames the decoding thread read, in a ring indexed by source frame, and a
 * bounded ring of chain checkpoints keyed by output frame, so queued sound can be rendered again.
 * keep appends where the last read ended and restarts the record after any jump; readAgain answers
 * only inside the kept window. next hands out the slot to fill, and rewindTo picks where rendering
 * resumes.
 */
#include "engine/RenderHistory.h"

#include <algorithm>

namespace {

// kSourceFrames is a power of two, so masking gives a frame's ring slot: frame 131073 lands in
// slot 1.
constexpr std::size_t kMask = RenderHistory::kSourceFrames - 1;

} // namespace

RenderHistory::RenderHistory() = default;

void RenderHistory::clear(std::int64_t sourceAt) {
    begin_ = end_ = sourceAt;
    count_ = 0;
}

void RenderHistory::keep(std::int64_t sourceAt, const std::int16_t* frames, std::size_t count) {
    if (sourceAt != end_)
        clear(sourceAt);
    if (source_.empty())
        source_.resize(kSourceFrames * 2); // once, on the first stream played where the sound can be rewound
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t slot = static_cast<std::size_t>(end_ + static_cast<std::int64_t>(i)) & kMask;
        source_[2 * slot] = frames[2 * i];
        source_[2 * slot + 1] = frames[2 * i + 1];
    }
    end_ += static_cast<std::int64_t>(count);
    // Older slots have been overwritten, so begin_ trails end_ by at most kSourceFrames.
    begin_ = std::max(begin_, end_ - static_cast<std::int64_t>(kSourceFrames));
}

std::size_t RenderHistory::readAgain(std::int64_t sourceAt, std::int16_t* frames, std::size_t count) const {
    if (sourceAt < begin_ || sourceAt >= end_)
        return 0;
    count = std::min(count, static_cast<std::size_t>(end_ - sourceAt));
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t slot = static_cast<std::size_t>(sourceAt + static_cast<std::int64_t>(i)) & kMask;
        frames[2 * i] = source_[2 * slot];
        frames[2 * i + 1] = source_[2 * slot + 1];
    }
    return count;
}

RenderHistory::Checkpoint* RenderHistory::next(std::uint64_t output, std::uint64_t spacing) {
    // With the last checkpoint at output 1000 and spacing 512, a block at 1400 gets none; one at
    // 1512 does.
    if (count_ > 0 && output < at(count_ - 1).output + spacing)
        return nullptr;
    if (count_ == kCheckpoints) {
        first_ = (first_ + 1) % kCheckpoints; // the oldest goes
        --count_;
    }
    ++count_;
    return &at(count_ - 1);
}

const RenderHistory::Checkpoint* RenderHistory::rewindTo(std::uint64_t floor) {
    for (std::size_t i = 0; i < count_; ++i) {
        const Checkpoint& checkpoint = at(i);
        // Source frames already overwritten can no longer be read again from this checkpoint.
        if (checkpoint.output < floor || checkpoint.source < begin_)
            continue;
        count_ = i + 1;
        return &checkpoint;
    }
    return nullptr;
}
