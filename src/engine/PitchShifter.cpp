#include "engine/PitchShifter.h"

#include "engine/SampleRounding.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::size_t kLargestBlock = 4096; // the engine's fast block; room for it is made up front

std::int16_t toSample(float value) { return roundToSample(value); }

} // namespace

PitchShifter::PitchShifter() {
    in_.reserve(kLargestBlock * 2);
    out_.reserve(kLargestBlock * 4 + 64); // pitch 500 doubles the frames
}

int PitchShifter::clampPitch(int thousandths) {
    if (thousandths == 0)
        return 1000;
    return std::clamp(thousandths, 500, 1500);
}

void PitchShifter::setPitch(int thousandths) {
    pitch_ = clampPitch(thousandths);
    if (pitch_ != 1000 && !active_) {
        active_ = true;
        primed_ = false;
    }
    resampler_.setStep(pitch_ / 1000.0);
}

void PitchShifter::save(State& state) const {
    resampler_.save(state.resampler);
    state.active = active_;
    state.primed = primed_;
    std::copy(past_, past_ + pastFrames_ * 2, state.past);
    state.pastFrames = pastFrames_;
}

void PitchShifter::restore(const State& state) {
    resampler_.restore(state.resampler);
    active_ = state.active;
    primed_ = state.primed;
    std::copy(state.past, state.past + state.pastFrames * 2, past_);
    pastFrames_ = state.pastFrames;
    setPitch(pitch_); // a pitch set since takes over as it did then
}

void PitchShifter::reset() {
    resampler_.reset();
    active_ = pitch_ != 1000;
    primed_ = true;
    pastFrames_ = 0;
}

void PitchShifter::remember(const std::int16_t* in, std::size_t count) {
    constexpr std::size_t kKept = SincResampler::kHistory;
    if (count >= kKept) {
        std::copy(in + (count - kKept) * 2, in + count * 2, past_);
        pastFrames_ = kKept;
        return;
    }
    // A short block: the older frames move up to make room.
    const std::size_t keep = std::min(pastFrames_, kKept - count);
    std::copy(past_ + (pastFrames_ - keep) * 2, past_ + pastFrames_ * 2, past_);
    std::copy(in, in + count * 2, past_ + keep * 2);
    pastFrames_ = keep + count;
}

void PitchShifter::process(const std::int16_t* in, std::size_t count, std::vector<std::int16_t>& out) {
    if (!active_) {
        out.assign(in, in + count * 2);
        remember(in, count);
        return;
    }
    if (!primed_) {
        // Taking over a stream that played untouched: carry on from its last frames, without a click.
        resampler_.reset(past_, pastFrames_);
        primed_ = true;
    }
    in_.resize(count * 2);
    std::copy(in, in + count * 2, in_.begin());
    out_.clear();
    resampler_.process(in_.data(), count, out_);
    deliver(out);
}

void PitchShifter::flush(std::vector<std::int16_t>& out) {
    out.clear();
    if (!active_)
        return;
    out_.clear();
    resampler_.flush(out_);
    deliver(out);
}

void PitchShifter::deliver(std::vector<std::int16_t>& out) {
    out.resize(out_.size());
    std::transform(out_.begin(), out_.end(), out.begin(), toSample);
}
