#include "engine/PitchShifter.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

constexpr double kHighestRatio = 1.5;  // pitch 1500: the resampler is built for ratios up to this
constexpr std::size_t kSlewFrames = 256; // a new pitch glides in over this many frames, without a click
constexpr std::size_t kRoom = 4096;     // output frames per call into the resampler

std::int16_t toSample(float value) {
    return static_cast<std::int16_t>(std::clamp(std::lrint(value * 32768.0f), -32768L, 32767L));
}

} // namespace

PitchShifter::PitchShifter() {
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, SOXR_VR);
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_FLOAT32_I);
    soxr_error_t error = nullptr;
    state_ = soxr_create(kHighestRatio, 1.0, 2, &error, &io, &quality, nullptr);
    if (error != nullptr)
        throw std::runtime_error(error);
    soxr_set_io_ratio(state_, 1.0, 0);
    out_.resize(kRoom * 2);
}

PitchShifter::~PitchShifter() { soxr_delete(state_); }

int PitchShifter::clampPitch(int thousandths) {
    if (thousandths == 0)
        return 1000;
    return std::clamp(thousandths, 500, 1500);
}

void PitchShifter::setPitch(int thousandths) {
    pitch_ = clampPitch(thousandths);
    if (pitch_ != 1000)
        active_ = true;
    // The first ratio applies at once; a change while playing glides.
    soxr_set_io_ratio(state_, pitch_ / 1000.0, ratioSet_ ? kSlewFrames : 0);
    ratioSet_ = true;
}

void PitchShifter::reset() {
    soxr_clear(state_);
    soxr_set_io_ratio(state_, pitch_ / 1000.0, 0);
    ratioSet_ = true;
    active_ = pitch_ != 1000;
}

void PitchShifter::process(const std::int16_t* in, std::size_t count, std::vector<std::int16_t>& out) {
    if (!active_) {
        out.assign(in, in + count * 2);
        return;
    }
    out.clear();
    run(in, count, out);
}

void PitchShifter::flush(std::vector<std::int16_t>& out) {
    out.clear();
    if (active_)
        run(nullptr, 0, out); // no input: the end of the stream
}

void PitchShifter::run(const std::int16_t* in, std::size_t count, std::vector<std::int16_t>& out) {
    for (;;) {
        std::size_t used = 0;
        std::size_t made = 0;
        if (soxr_process(state_, in, count, &used, out_.data(), kRoom, &made) != nullptr)
            return;
        const std::size_t at = out.size();
        out.resize(at + made * 2);
        for (std::size_t i = 0; i < made * 2; ++i)
            out[at + i] = toSample(out_[i]);
        if (in != nullptr) {
            in += used * 2;
            count -= used;
            if (count == 0 && made < kRoom)
                break;
        } else if (made == 0) {
            break;
        }
    }
}
