#pragma once

#include "engine/AudioSource.h"

#include <vector>

struct sf_private_tag;

// WAVE (PCM and float, any common rate, depth and channel count), Ogg Vorbis and FLAC through libsndfile.
// More than two channels are folded: even-numbered channels to the left, odd-numbered to the right.
class SndfileSource : public AudioSource {
public:
    ~SndfileSource() override;
    static std::unique_ptr<AudioSource> open(const std::string& path, int& code, std::string& text);

    int rate() const override { return rate_; }
    std::int64_t lengthFrames() const override { return length_; }
    std::size_t read(std::int16_t* frames, std::size_t maxFrames) override;
    std::int64_t seek(std::int64_t frame) override;

private:
    SndfileSource() = default;

    sf_private_tag* file_ = nullptr;
    int rate_ = 0;
    int channels_ = 2;
    std::int64_t length_ = 0;
    bool seekable_ = false;
    std::vector<std::int16_t> scratch_;
};
