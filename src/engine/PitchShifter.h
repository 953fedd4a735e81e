#pragma once

#include "engine/SincResampler.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Playback speed through a windowed-sinc resampler: a pitch of 1100 thousandths plays 10% faster and
// higher. Until the pitch first leaves 1000 the frames pass untouched; after that the resampler stays in the
// path (at step 1 when back at 1000) until reset(), so a change never jumps. Allocates nothing once the
// first blocks have passed. Decoding thread only.
class PitchShifter {
public:
    PitchShifter();
    PitchShifter(const PitchShifter&) = delete;
    PitchShifter& operator=(const PitchShifter&) = delete;

    // 500..1500; 0 counts as 1000.
    void setPitch(int thousandths);
    int pitch() const { return pitch_; }
    // A new stream or a seek.
    void reset();
    // Resamples count frames; out holds the result (its frames, interleaved stereo) until the next call.
    void process(const std::int16_t* in, std::size_t count, std::vector<std::int16_t>& out);
    // What the resampler still holds at the end of the stream.
    void flush(std::vector<std::int16_t>& out);

    static int clampPitch(int thousandths);

    // Where the stream has got to, without the pitch: restoring it and going on from the same frames gives
    // the same sound again, at the pitch now set.
    struct State {
        SincResampler::State resampler;
        bool active = false;
        bool primed = true;
        float past[SincResampler::kHistory * 2] = {};
        std::size_t pastFrames = 0;
    };
    void save(State& state) const;
    void restore(const State& state);

private:
    void deliver(std::vector<std::int16_t>& out);
    void remember(const std::int16_t* in, std::size_t count);

    SincResampler resampler_;
    int pitch_ = 1000;
    bool active_ = false;
    bool primed_ = true; // the resampler holds the frames before the next one (false just after taking over)
    // The last frames that passed untouched: the resampler starts from them when the pitch first moves.
    float past_[SincResampler::kHistory * 2] = {};
    std::size_t pastFrames_ = 0;
    std::vector<float> in_;
    std::vector<float> out_;
};
