#pragma once

#include "engine/PeakLimiter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The 32-band equaliser of one engine: each channel has 32 bands over equal slices of 20 Hz - 20 kHz
// (below 20 Hz counts as band 0, above 20 kHz as band 31). A level of -100..100 sets its band's gain
// from -12 dB to +12 dB. Works by short-time Fourier filtering (512-point frames, half overlap), so the
// path is delayed by kLatency frames; the first kLatency frames after reset() are dropped and flush()
// returns the tail, so the output holds exactly as many frames as the input. With every band at 0 the
// output is the input, bit for bit; otherwise a peak limiter keeps boosts under full scale. Decoding thread
// only.
class Equalizer {
public:
    static constexpr int kBands = 32;
    static constexpr int kFftSize = 512;
    static constexpr int kHop = kFftSize / 2;
    static constexpr int kLatency = kFftSize;

    Equalizer();
    ~Equalizer();
    Equalizer(const Equalizer&) = delete;
    Equalizer& operator=(const Equalizer&) = delete;

    void setRate(int rate);
    // 32 levels for the left channel, then 32 for the right (-100..100).
    void setLevels(const std::array<std::int8_t, 64>& levels);
    // Forgets the past: a new stream or a seek.
    void reset();
    // Processes count frames; writes at most count frames to out and answers how many.
    std::size_t process(const std::int16_t* in, std::size_t count, std::int16_t* out);
    // The frames still held back (at most kLatency), written to out.
    std::size_t flush(std::int16_t* out);

    // What the frames given so far left behind (not the levels): restoring it and going on from the same
    // frames gives the same sound again, with the levels now set.
    struct State {
        float mix = 0.0f;
        std::size_t fill = 0;
        std::size_t dryPos = 0;
        std::uint64_t inputs = 0;
        std::uint64_t outputs = 0;
        std::uint64_t drop = 0;
        bool accStale = false;
        std::array<std::vector<float>, 2> acc;
        std::array<std::vector<float>, 2> ready;
        std::array<std::vector<std::int16_t>, 2> dry;
        PeakLimiter limiter;
    };
    void save(State& state) const;
    void restore(const State& state);

    // The band of a frequency, for tests and the equaliser page.
    static int bandOf(double hertz);
    // The centre frequency of a band.
    static double bandCentre(int band);

private:
    void runHop();
    void updateGains();
    void rebuildAccumulator();
    void makePlan();

    struct Plan;
    Plan* plan_ = nullptr;
    int rate_ = 44100;
    std::array<std::int8_t, 64> levels_{};
    bool levelsChanged_ = true;
    bool active_ = false;     // some band is not 0 (when none is, the transforms are skipped)
    float mix_ = 0.0f;        // 0: dry only, 1: filtered only; moves towards active_
    std::size_t fill_ = 0;    // input samples in the current hop
    std::size_t dryPos_ = 0;
    std::uint64_t inputs_ = 0;
    std::uint64_t outputs_ = 0;
    std::uint64_t drop_ = kLatency;
    std::array<std::vector<float>, 2> acc_;      // overlap-add accumulator
    std::array<std::vector<float>, 2> ready_;    // finished filtered samples of the current hop
    bool accStale_ = false;   // flat and steady: acc_ and ready_ were left alone (rebuildAccumulator)
    std::array<std::vector<std::int16_t>, 2> dry_; // the last kLatency inputs: the delayed input and the frame to filter
    std::array<std::vector<float>, 2> gains_;    // per frequency bin
    std::vector<float> window_;
    std::vector<float> windowSquared_;
    PeakLimiter limiter_;
};
