/*
 * Feeds one track's PCM bytes through add() in order, keeping a running CRC32 through zlib and,
 * for each whole 4-byte sample frame, the peak level and the two AccurateRip sums; the getters can
 * be read at any point.
 */
#include "cd/TrackChecksums.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

// On the first track counting starts at weight 2940 (5 × 588); on a last track of 10000 frames it
// stops at weight 7060, so the last 2940 frames add nothing.
TrackChecksums::TrackChecksums(std::int64_t frames, bool firstTrack, bool lastTrack)
    : from_(firstTrack ? 5 * kFramesPerSector : 1), to_(lastTrack ? frames - 5 * kFramesPerSector : frames),
      crc_(static_cast<std::uint32_t>(::crc32(0L, Z_NULL, 0))) {}

void TrackChecksums::add(const unsigned char* bytes, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        // zlib's crc32 takes a uInt length, so a larger buffer goes in pieces.
        const auto chunk =
            static_cast<uInt>(std::min<std::size_t>(size - done, std::numeric_limits<uInt>::max()));
        crc_ = static_cast<std::uint32_t>(::crc32(crc_, bytes + done, chunk));
        done += chunk;
    }
    // A trailing partial frame enters the CRC only and does not advance the weight.
    const std::size_t frames = size / 4;
    for (std::size_t i = 0; i < frames; ++i, ++next_) {
        const unsigned char* p = bytes + i * 4;
        const auto left = static_cast<std::int16_t>(p[0] | p[1] << 8);
        const auto right = static_cast<std::int16_t>(p[2] | p[3] << 8);
        // Peak is taken for every frame, including those the checksums skip; -32768 counts as
        // 32768.
        peak_ = std::max({peak_, std::abs(static_cast<int>(left)), std::abs(static_cast<int>(right))});
        if (next_ < from_ || next_ > to_)
            continue;
        const std::uint32_t word = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                   static_cast<std::uint32_t>(p[2]) << 16 |
                                   static_cast<std::uint32_t>(p[3]) << 24;
        const std::uint64_t product = static_cast<std::uint64_t>(word) * static_cast<std::uint64_t>(next_);
        v1_ += static_cast<std::uint32_t>(product);
        v2_ += static_cast<std::uint32_t>(product) + static_cast<std::uint32_t>(product >> 32);
    }
}
