#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Stereo resampling by a windowed-sinc kernel read from a polyphase table: 32 taps (Kaiser window, about
// 100 dB of stop band), 256 phases with the kernel drawn straight between neighbouring phases. The cut-off
// sits just under the lower of the two Nyquist frequencies, so a speed-up folds nothing back into the
// audible band. The step (input frames per output frame) may change between calls; the kernel follows it
// without a jump in the output. Allocates only in the constructor and when a block is larger than any before
// (and once per program for the window table, the first time frames are made).
class SincResampler {
public:
    static constexpr int kTaps = 32;
    static constexpr int kPhases = 256;

    SincResampler();

    // Input frames per output frame: 1.1 plays 10% faster.
    void setStep(double step);
    double step() const { return step_; }
    // Forgets the past: a new stream or a seek. With past (interleaved stereo, the latest frame last), the
    // resampler carries on from those frames instead of from silence, as when it takes over a stream that
    // was playing untouched.
    void reset(const float* past = nullptr, std::size_t count = 0);
    // Frames of the past that reset() uses.
    static constexpr std::size_t kHistory = kTaps / 2 - 1;
    // Takes count interleaved stereo frames and appends to out every output frame they allow. Samples keep
    // their scale (16-bit values stay 16-bit values).
    void process(const float* in, std::size_t count, std::vector<float>& out);
    // The end of the stream: the frames still held back.
    void flush(std::vector<float>& out);

    // What the frames given so far left behind (not the step): enough to carry on from the same point again.
    struct State {
        std::vector<float> left;
        std::vector<float> right;
        double position = 0.0;
        std::uint64_t shifted = 0;
        std::uint64_t received = 0;
    };
    void save(State& state) const;
    void restore(const State& state);

private:
    void buildKernel();
    void append(const float* in, std::size_t count);
    void render(std::vector<float>& out, bool toEnd);

    double step_ = 1.0;
    double builtFor_ = 0.0;               // the step the kernel was made for
    std::vector<float> kernel_;           // per phase: kTaps coefficients, then kTaps slopes to the next phase
    std::vector<float> left_;
    std::vector<float> right_;
    std::size_t frames_ = 0;              // frames held in left_/right_
    double position_ = 0.0;               // where the next output frame falls, in held frames
    std::uint64_t shifted_ = 0;           // input frames dropped from the front since reset
    std::uint64_t received_ = 0;          // input frames since reset
};
