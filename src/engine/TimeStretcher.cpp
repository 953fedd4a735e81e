#include "engine/TimeStretcher.h"

#include "engine/PitchShifter.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>

namespace {

using RB = RubberBand::RubberBandStretcher;

// The faster engine (R2) costs a fraction of the finer one, so two decks stretch on one core with room to
// spare. Mixed transients reset phases on drum hits above the range of musical fundamentals, which keeps
// kicks and snares sharp while the bass line stays smooth; channels processed together keep the stereo
// image of a club mix from smearing. No threads of its own: it runs on the decoding thread.
constexpr RB::Options kOptions = RB::OptionProcessRealTime | RB::OptionEngineFaster | RB::OptionTransientsMixed |
                                 RB::OptionDetectorCompound | RB::OptionPhaseLaminar | RB::OptionThreadingNever |
                                 RB::OptionWindowStandard | RB::OptionChannelsTogether;

constexpr std::size_t kOutRoom = TimeStretcher::kMaxBlock * 4;

std::int16_t toSample(float value) {
    return static_cast<std::int16_t>(std::clamp(std::nearbyint(value * 32768.0f), -32768.0f, 32767.0f));
}

} // namespace

TimeStretcher::TimeStretcher() {
    for (int c = 0; c < 2; ++c) {
        in_[c].assign(kMaxBlock, 0.0f);
        out_[c].assign(kOutRoom, 0.0f);
    }
    build(44100);
}

TimeStretcher::~TimeStretcher() = default;

void TimeStretcher::build(int rate) {
    rate_ = rate;
    stretcher_ = std::make_unique<RB>(static_cast<std::size_t>(rate), 2, kOptions, 1000.0 / pitch_, 1.0);
    stretcher_->setMaxProcessSize(kMaxBlock);
    reset();
}

void TimeStretcher::setRate(int rate) {
    if (rate > 0 && rate != rate_)
        build(rate);
}

void TimeStretcher::setPitch(int thousandths) {
    pitch_ = PitchShifter::clampPitch(thousandths);
    stretcher_->setTimeRatio(1000.0 / pitch_);
}

void TimeStretcher::reset() {
    stretcher_->reset();
    stretcher_->setTimeRatio(1000.0 / pitch_);
    // Silence ahead of the stream, trimmed again from the output, so that the first frame is not lost.
    std::fill(in_[0].begin(), in_[0].end(), 0.0f);
    std::fill(in_[1].begin(), in_[1].end(), 0.0f);
    std::size_t pad = stretcher_->getPreferredStartPad();
    while (pad > 0) {
        const std::size_t n = std::min(pad, kMaxBlock);
        const float* planes[2] = {in_[0].data(), in_[1].data()};
        stretcher_->process(planes, n, false);
        pad -= n;
    }
    dropping_ = stretcher_->getStartDelay();
}

void TimeStretcher::primeWith(const std::int16_t* history, std::size_t count) {
    stretcher_->reset();
    stretcher_->setTimeRatio(1000.0 / pitch_);
    dropping_ = 0;
    while (count > 0) {
        const std::size_t n = std::min(count, kMaxBlock);
        feed(history, n, false);
        collect(nullptr); // heard already
        history += n * 2;
        count -= n;
    }
}

void TimeStretcher::feed(const std::int16_t* in, std::size_t count, bool last) {
    constexpr float kScale = 1.0f / 32768.0f;
    for (std::size_t i = 0; i < count; ++i) {
        in_[0][i] = static_cast<float>(in[2 * i]) * kScale;
        in_[1][i] = static_cast<float>(in[2 * i + 1]) * kScale;
    }
    const float* planes[2] = {in_[0].data(), in_[1].data()};
    stretcher_->process(planes, count, last);
}

void TimeStretcher::collect(std::vector<std::int16_t>* out) {
    for (;;) {
        const int ready = stretcher_->available();
        if (ready <= 0)
            return;
        float* planes[2] = {out_[0].data(), out_[1].data()};
        const std::size_t got = stretcher_->retrieve(planes, std::min<std::size_t>(static_cast<std::size_t>(ready), kOutRoom));
        std::size_t from = 0;
        if (dropping_ > 0) {
            from = std::min(dropping_, got);
            dropping_ -= from;
        }
        if (out != nullptr) {
            const std::size_t at = out->size() / 2;
            out->resize((at + got - from) * 2);
            std::int16_t* to = out->data() + at * 2;
            for (std::size_t i = from; i < got; ++i) {
                *to++ = toSample(out_[0][i]);
                *to++ = toSample(out_[1][i]);
            }
        }
        if (got == 0)
            return;
    }
}

void TimeStretcher::process(const std::int16_t* in, std::size_t count, std::vector<std::int16_t>& out) {
    out.clear();
    while (count > 0) {
        const std::size_t n = std::min(count, kMaxBlock);
        feed(in, n, false);
        collect(&out);
        in += n * 2;
        count -= n;
    }
}

void TimeStretcher::flush(std::vector<std::int16_t>& out) {
    out.clear();
    feed(nullptr, 0, true);
    collect(&out);
}

std::size_t TimeStretcher::heldFrames() const {
    return stretcher_->getStartDelay() * static_cast<std::size_t>(pitch_) / 1000;
}
