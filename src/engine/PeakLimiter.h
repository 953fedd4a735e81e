#pragma once

#include <algorithm>
#include <cmath>

// Keeps boosted samples under a ceiling (full scale unless told): a gain that drops at once to what the loudest sample of a frame
// needs, and comes back to 1 smoothly, so a steady loud tone is turned down evenly instead of clipped. While
// no sample goes over the ceiling the gain is exactly 1. Stereo-linked (one gain per frame), allocation-free;
// decoding thread only.
class PeakLimiter {
public:
    static constexpr float kCeiling = 32440.0f; // -0.09 dBFS: rounding never reaches full scale
    static constexpr float kSongCeiling = 29204.0f; // -1 dBFS: a boosted song keeps a decibel of headroom
    static constexpr double kReleaseSeconds = 0.15;

    explicit PeakLimiter(float ceiling = kCeiling) : ceiling_(ceiling) {}

    void setRate(int rate) {
        release_ = static_cast<float>(1.0 - std::exp(-1.0 / (kReleaseSeconds * std::max(rate, 1))));
    }
    void reset() { gain_ = 1.0f; }

    // The gain for one frame whose larger sample magnitude is peak.
    float gainFor(float peak) noexcept {
        if (gain_ < 1.0f)
            gain_ = std::min(1.0f, gain_ + (1.0f - gain_) * release_ + 1e-7f);
        if (peak * gain_ > ceiling_)
            gain_ = ceiling_ / peak;
        return gain_;
    }
    float gain() const { return gain_; }

private:
    float ceiling_;
    float gain_ = 1.0f;
    float release_ = 0.00015f;
};
