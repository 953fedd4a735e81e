#include "engine/LoudnessMeter.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>

struct LoudnessMeter::State {
    ebur128_state* meter = nullptr;
};

LoudnessMeter::LoudnessMeter(int rate, int channels) : channels_(std::max(1, channels)) {
    ebur128_state* meter = ebur128_init(static_cast<unsigned>(channels_),
                                        static_cast<unsigned long>(std::max(rate, 8000)),
                                        EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    if (meter != nullptr)
        state_ = new State{meter};
}

LoudnessMeter::~LoudnessMeter() {
    if (state_ != nullptr)
        ebur128_destroy(&state_->meter);
    delete state_;
}

void LoudnessMeter::add(const std::int16_t* frames, std::size_t count) {
    if (state_ != nullptr && count > 0)
        ebur128_add_frames_short(state_->meter, frames, count);
}

Loudness LoudnessMeter::result() const {
    Loudness loudness{Loudness::kSilent, Loudness::kSilent};
    if (state_ == nullptr)
        return loudness;
    double integrated = -HUGE_VAL;
    if (ebur128_loudness_global(state_->meter, &integrated) == EBUR128_SUCCESS && std::isfinite(integrated))
        loudness.integrated = std::max(Loudness::kSilent, integrated);
    double peak = 0.0;
    for (int channel = 0; channel < channels_; ++channel) {
        double p = 0.0;
        if (ebur128_true_peak(state_->meter, static_cast<unsigned>(channel), &p) == EBUR128_SUCCESS)
            peak = std::max(peak, p);
    }
    if (peak > 0.0)
        loudness.truePeak = std::max(Loudness::kSilent, 20.0 * std::log10(peak));
    return loudness;
}
