#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The true peak of interleaved 16-bit frames: the largest magnitude of the signal four times oversampled
// (a 49-tap windowed-sinc interpolator, as ITU-R BS.1770 describes). Only stretches whose samples could
// reach over the peak found so far are interpolated: each output of the filter is bounded by the largest
// input under it times the filter's absolute sum, so skipping the others changes nothing in the result.
class TruePeak {
public:
    explicit TruePeak(int channels);

    void add(const std::int16_t* frames, std::size_t count);
    // Linear, 1.0 is full scale.
    double peak() const { return peak_ / 32768.0; }

    static constexpr int kPhases = 4;
    static constexpr int kTapsPerPhase = 12; // the odd phases; phase 0 is the sample itself
    static constexpr int kSegment = 16;      // outputs judged together against the bound

private:
    void addChannel(std::vector<float>& history, const std::int16_t* frames, std::size_t count);

    int channels_;
    std::array<std::array<float, kTapsPerPhase + 1>, kPhases> taps_{};
    float bound_ = 1.0f; // the largest absolute sum of a phase's taps
    float peak_ = 0.0f;  // in samples' units until read
    std::vector<std::vector<float>>
        history_; // per channel, the last kTapsPerPhase samples, then the new ones
    std::vector<float> segmentMax_;
};
