/*
 * Measures integrated loudness and true peak. add feeds each piece to both a libebur128
 * integrated-mode state and a TruePeak, and result converts their totals, flooring both at
 * kSilent.
 */
#include "engine/LoudnessMeter.h"

#include "engine/TruePeak.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>

struct LoudnessMeter::State {
    ebur128_state* meter = nullptr;
    TruePeak truePeak;
};

// channels is raised to at least 1 and rate to at least 8000. If init fails, state_ stays null and
// result answers silence.
LoudnessMeter::LoudnessMeter(int rate, int channels) : channels_(std::max(1, channels)) {
    ebur128_state* meter = ebur128_init(static_cast<unsigned>(channels_),
                                        static_cast<unsigned long>(std::max(rate, 8000)), EBUR128_MODE_I);
    if (meter != nullptr)
        state_ = new State{meter, TruePeak(channels_)};
}

LoudnessMeter::~LoudnessMeter() {
    if (state_ != nullptr)
        ebur128_destroy(&state_->meter);
    delete state_;
}

void LoudnessMeter::add(const std::int16_t* frames, std::size_t count) {
    if (state_ == nullptr || count == 0)
        return;
    ebur128_add_frames_short(state_->meter, frames, count);
    state_->truePeak.add(frames, count);
}

Loudness LoudnessMeter::result() const {
    Loudness loudness{Loudness::kSilent, Loudness::kSilent};
    if (state_ == nullptr)
        return loudness;
    double integrated = -HUGE_VAL;
    // A failed query, or an infinite value from nothing passing the gate, keeps kSilent.
    if (ebur128_loudness_global(state_->meter, &integrated) == EBUR128_SUCCESS && std::isfinite(integrated))
        loudness.integrated = std::max(Loudness::kSilent, integrated);
    const double peak = state_->truePeak.peak();
    if (peak > 0.0)
        loudness.truePeak = std::max(Loudness::kSilent, 20.0 * std::log10(peak));
    return loudness;
}
