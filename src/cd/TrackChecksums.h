#pragma once

#include <cstddef>
#include <cstdint>

// The figures a rip log gives for one read of a track, summed over its audio as it comes (16-bit
// little-endian stereo, whole sample frames, in order): the CRC32 of the bytes, the AccurateRip v1 and v2
// checksums and the peak level. AccurateRip weighs the k-th sample frame (from 1) as a 32-bit word by k; on
// the disc's first audio track it leaves out the first five frames less one sample frame, on its last the
// last five frames.
class TrackChecksums {
public:
    static constexpr std::int64_t kFramesPerSector = 588;

    // frames: the track's length in sample frames.
    TrackChecksums(std::int64_t frames, bool firstTrack, bool lastTrack);

    void add(const unsigned char* bytes, std::size_t size);

    std::uint32_t crc32() const { return crc_; }
    std::uint32_t accurateRipV1() const { return v1_; }
    std::uint32_t accurateRipV2() const { return v2_; }
    // The largest sample magnitude, 0 to 32768.
    int peak() const { return peak_; }

private:
    std::int64_t from_ = 1; // the first and last weights counted
    std::int64_t to_ = 0;
    std::int64_t next_ = 1; // the weight of the next sample frame
    std::uint32_t crc_ = 0;
    std::uint32_t v1_ = 0;
    std::uint32_t v2_ = 0;
    int peak_ = 0;
};
