#include "engine/PitchShifter.h"

#include <samplerate.h>

#include <algorithm>
#include <stdexcept>

PitchShifter::PitchShifter() {
    int error = 0;
    state_ = src_new(SRC_SINC_FASTEST, 2, &error);
    if (state_ == nullptr)
        throw std::runtime_error(src_strerror(error));
}

PitchShifter::~PitchShifter() { src_delete(state_); }

int PitchShifter::clampPitch(int thousandths) {
    if (thousandths == 0)
        return 1000;
    return std::clamp(thousandths, 500, 1500);
}

void PitchShifter::setPitch(int thousandths) {
    pitch_ = clampPitch(thousandths);
    if (pitch_ != 1000)
        active_ = true;
}

void PitchShifter::reset() {
    src_reset(state_);
    active_ = pitch_ != 1000;
}

void PitchShifter::process(const std::int16_t* in, std::size_t count, std::vector<std::int16_t>& out) {
    if (!active_) {
        out.assign(in, in + count * 2);
        return;
    }
    in_.resize(count * 2);
    src_short_to_float_array(in, in_.data(), static_cast<int>(count * 2));
    out.clear();
    run(in_.data(), count, false, out);
}

void PitchShifter::flush(std::vector<std::int16_t>& out) {
    out.clear();
    if (active_) {
        const float none[2] = {0.0f, 0.0f};
        run(none, 0, true, out);
    }
}

void PitchShifter::run(const float* in, std::size_t count, bool last, std::vector<std::int16_t>& out) {
    const double ratio = 1000.0 / pitch_;
    const std::size_t room = static_cast<std::size_t>(static_cast<double>(count) * ratio) + 256;
    out_.resize(room * 2);
    SRC_DATA data {};
    data.data_in = in;
    data.input_frames = static_cast<long>(count);
    data.src_ratio = ratio;
    data.end_of_input = last ? 1 : 0;
    for (;;) {
        data.data_out = out_.data();
        data.output_frames = static_cast<long>(room);
        if (src_process(state_, &data) != 0)
            return;
        const std::size_t made = static_cast<std::size_t>(data.output_frames_gen);
        const std::size_t at = out.size();
        out.resize(at + made * 2);
        src_float_to_short_array(out_.data(), out.data() + at, static_cast<int>(made * 2));
        data.data_in += data.input_frames_used * 2;
        data.input_frames -= data.input_frames_used;
        if (data.input_frames <= 0 && (made == 0 || !last))
            break;
        if (made == 0 && data.input_frames_used == 0)
            break;
    }
}
