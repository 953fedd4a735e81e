#pragma once

#include "cd/CdDrives.h"
#include "cd/CdToc.h"
#include "engine/AudioSource.h"

#include <memory>
#include <vector>

class CdHandle;

// A disc's audio as a stream for the decoder engine: the given rows one after the other (data tracks and
// gaps between rows left out), read frame by frame through the drive layer. Made and read on the engine's
// decoding thread.
class CdAudioSource : public AudioSource {
public:
    static constexpr int kSamplesPerFrame = 588; // stereo sample frames in one CD frame

    // Null, with code and text, when the drive cannot be opened.
    static std::unique_ptr<CdAudioSource> open(const CdDriveInfo& drive, std::vector<CdRow> rows, int& code,
                                               std::string& text);
    ~CdAudioSource() override;

    int rate() const override { return 44100; }
    std::int64_t lengthFrames() const override { return totalFrames_; }
    std::size_t read(std::int16_t* frames, std::size_t maxFrames) override;
    std::int64_t seek(std::int64_t frame) override;

private:
    CdAudioSource(std::unique_ptr<CdHandle> handle, std::vector<CdRow> rows);
    // The disc block holding stream frame at, and where in that block it lies.
    std::int32_t blockOf(std::int64_t at, int& within) const;

    std::unique_ptr<CdHandle> handle_;
    std::vector<CdRow> rows_;
    std::int64_t totalFrames_ = 0;
    std::int64_t position_ = 0;        // next stream sample frame
    std::vector<std::int16_t> block_;  // the last block read
    std::int32_t blockAddress_ = -1;   // its disc address
};
