#pragma once

#include "engine/Equalizer.h"
#include "engine/PeakLimiter.h"
#include "engine/TempoStage.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The decoding thread's record of what it rendered last, so that the sound still queued at a sound server
// can be rendered again, with the settings of now, when a control moves: the source frames it read (a ring
// by source frame) and, now and then at the start of a block, the state of every stage of the chain. Only
// the decoding thread uses it; nothing is allocated once each checkpoint has been filled once.
class RenderHistory {
public:
    struct Checkpoint {
        std::uint64_t output = 0; // frames handed towards the output before this block
        std::int64_t source = 0;  // the block's first source frame
        float appliedGain = 1.0f;
        float appliedSongGain = 1.0f;
        PeakLimiter songLimiter{PeakLimiter::kSongCeiling};
        TempoStage::State tempo;
        Equalizer::State equalizer;
        std::vector<unsigned char> filters; // each output filter's state, one after the other
    };

    static constexpr std::size_t kSourceFrames = std::size_t{1} << 17; // 0.68 s at 192 kHz
    static constexpr std::size_t kCheckpoints = 64;

    RenderHistory();

    // A new stream or a seek: what was read before cannot be read again, and no checkpoint holds.
    void clear(std::int64_t sourceAt);
    // The chain changed shape (a filter came or went): the checkpoints no longer fit it.
    void dropCheckpoints() { count_ = 0; }

    // The frames read from the source at sourceAt, which must be where the last read ended.
    void keep(std::int64_t sourceAt, const std::int16_t* frames, std::size_t count);
    // The kept source frames are [sourceBegin(), sourceEnd()): a read before the end is a read again.
    std::int64_t sourceBegin() const { return begin_; }
    std::int64_t sourceEnd() const { return end_; }
    // Up to count kept frames from sourceAt on; answers how many.
    std::size_t readAgain(std::int64_t sourceAt, std::int16_t* frames, std::size_t count) const;

    // The checkpoint to fill for a block starting at output frame output, or null when the last one is closer
    // than spacing frames.
    Checkpoint* next(std::uint64_t output, std::uint64_t spacing);
    // The earliest checkpoint at or after output frame floor whose source frames are still kept, or null. The
    // checkpoints after it are dropped: rendering again from it takes new ones.
    const Checkpoint* rewindTo(std::uint64_t floor);

private:
    Checkpoint& at(std::size_t i) { return checkpoints_[(first_ + i) % kCheckpoints]; }

    std::vector<std::int16_t> source_;
    std::int64_t begin_ = 0; // the kept source frames are [begin_, end_)
    std::int64_t end_ = 0;
    std::array<Checkpoint, kCheckpoints> checkpoints_;
    std::size_t first_ = 0;
    std::size_t count_ = 0;
};
