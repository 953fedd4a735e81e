#include "engine/Equalizer.h"

#include "engine/FftwPlanner.h"
#include "engine/SampleRounding.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <numbers>

struct Equalizer::Plan {
    float* time = nullptr;
    fftwf_complex* freq = nullptr;
    fftwf_plan forward = nullptr;
    fftwf_plan backward = nullptr;
};

namespace {
constexpr double kLow = 20.0;
constexpr double kHigh = 20000.0;
constexpr double kBandWidth = (kHigh - kLow) / Equalizer::kBands;

std::int16_t toSample(float value) { return roundToSample(value); }
} // namespace

Equalizer::Equalizer() {
    limiter_.setRate(rate_);
    plan_ = new Plan; // the transforms are planned when a band first moves (makePlan)
    // Square root of a periodic Hann window on analysis and synthesis: the squares add up to 1 at half overlap.
    window_.resize(kFftSize);
    windowSquared_.resize(kFftSize);
    for (int i = 0; i < kFftSize; ++i) {
        window_[i] = static_cast<float>(std::sin(std::numbers::pi * i / kFftSize));
        windowSquared_[i] = window_[i] * window_[i];
    }
    for (int c = 0; c < 2; ++c) {
        acc_[c].assign(kFftSize, 0.0f);
        ready_[c].assign(kHop, 0.0f);
        dry_[c].assign(kLatency, 0);
        gains_[c].assign(kFftSize / 2 + 1, 1.0f);
    }
}

Equalizer::~Equalizer() {
    if (plan_->forward != nullptr) {
        std::lock_guard lock(fftwPlannerMutex());
        fftwf_destroy_plan(plan_->forward);
        fftwf_destroy_plan(plan_->backward);
        fftwf_free(plan_->time);
        fftwf_free(plan_->freq);
    }
    delete plan_;
}

// A flat equaliser never transforms (saving as WAV, most decks): planning waits until a band moves.
void Equalizer::makePlan() {
    if (plan_->forward != nullptr)
        return;
    std::lock_guard lock(fftwPlannerMutex());
    plan_->time = fftwf_alloc_real(kFftSize);
    plan_->freq = fftwf_alloc_complex(kFftSize / 2 + 1);
    plan_->forward = fftwf_plan_dft_r2c_1d(kFftSize, plan_->time, plan_->freq, FFTW_ESTIMATE);
    plan_->backward = fftwf_plan_dft_c2r_1d(kFftSize, plan_->freq, plan_->time, FFTW_ESTIMATE);
}

int Equalizer::bandOf(double hertz) {
    return std::clamp(static_cast<int>(std::floor((hertz - kLow) / kBandWidth)), 0, kBands - 1);
}

double Equalizer::bandCentre(int band) { return kLow + (band + 0.5) * kBandWidth; }

void Equalizer::setRate(int rate) {
    if (rate > 0 && rate != rate_) {
        rate_ = rate;
        limiter_.setRate(rate);
        levelsChanged_ = true;
    }
}

void Equalizer::setLevels(const std::array<std::int8_t, 64>& levels) {
    levels_ = levels;
    levelsChanged_ = true;
}

void Equalizer::updateGains() {
    levelsChanged_ = false;
    active_ = std::any_of(levels_.begin(), levels_.end(), [](std::int8_t v) { return v != 0; });
    if (active_)
        makePlan();
    for (int c = 0; c < 2; ++c) {
        for (int k = 0; k <= kFftSize / 2; ++k) {
            const int band = bandOf(static_cast<double>(k) * rate_ / kFftSize);
            const int level = std::clamp<int>(levels_[static_cast<std::size_t>(c * kBands + band)], -100, 100);
            gains_[c][static_cast<std::size_t>(k)] = static_cast<float>(std::pow(10.0, 12.0 * level / 100.0 / 20.0));
        }
    }
}

void Equalizer::reset() {
    for (int c = 0; c < 2; ++c) {
        std::fill(acc_[c].begin(), acc_[c].end(), 0.0f);
        std::fill(ready_[c].begin(), ready_[c].end(), 0.0f);
        std::fill(dry_[c].begin(), dry_[c].end(), std::int16_t{0});
    }
    fill_ = 0;
    dryPos_ = 0;
    inputs_ = outputs_ = 0;
    drop_ = kLatency;
    accStale_ = false;
    limiter_.reset();
    if (levelsChanged_)
        updateGains();
    mix_ = active_ ? 1.0f : 0.0f;
}

void Equalizer::save(State& state) const {
    state.mix = mix_;
    state.fill = fill_;
    state.dryPos = dryPos_;
    state.inputs = inputs_;
    state.outputs = outputs_;
    state.drop = drop_;
    state.accStale = accStale_;
    state.acc = acc_; // the vectors keep their size, so copying into a used state allocates nothing
    state.ready = ready_;
    state.dry = dry_;
    state.limiter = limiter_;
}

void Equalizer::restore(const State& state) {
    mix_ = state.mix;
    fill_ = state.fill;
    dryPos_ = state.dryPos;
    inputs_ = state.inputs;
    outputs_ = state.outputs;
    drop_ = state.drop;
    accStale_ = state.accStale;
    acc_ = state.acc;
    ready_ = state.ready;
    dry_ = state.dry;
    limiter_ = state.limiter;
}

// While flat and steady nothing reads the filtered path, so the hops leave it alone. What they would have
// left in the accumulator is the second half of the last frame times the squared window; that frame's second
// half is the first half of the frame now in the delay line.
void Equalizer::rebuildAccumulator() {
    for (int c = 0; c < 2; ++c) {
        std::vector<float>& acc = acc_[c];
        for (std::size_t i = 0; i < kHop; ++i)
            acc[i] = 0.0f + static_cast<float>(dry_[c][(dryPos_ + i) % kLatency]) * windowSquared_[kHop + i];
        std::fill(acc.begin() + kHop, acc.end(), 0.0f);
    }
}

void Equalizer::runHop() {
    fill_ = 0;
    if (levelsChanged_)
        updateGains();
    if (!active_ && mix_ <= 0.0f) {
        accStale_ = true;
        return;
    }
    if (accStale_) {
        rebuildAccumulator();
        accStale_ = false;
    }
    const float scale = 1.0f / kFftSize;
    // With every gain at 1 the filtered path equals the windowed input; the transforms are skipped.
    const bool unity = !active_;
    for (int c = 0; c < 2; ++c) {
        // The frame is the delay line from its oldest sample: dryPos_ sits on a hop boundary here.
        const std::int16_t* dry = dry_[c].data();
        auto input = [&](std::size_t i) { return static_cast<float>(dry[(dryPos_ + i) % kLatency]); };
        std::vector<float>& acc = acc_[c];
        if (unity) {
            for (std::size_t i = 0; i < kFftSize; ++i)
                acc[i] += input(i) * windowSquared_[i];
        } else {
            for (std::size_t i = 0; i < kFftSize; ++i)
                plan_->time[i] = input(i) * window_[i];
            fftwf_execute(plan_->forward);
            const std::vector<float>& gains = gains_[c];
            for (std::size_t k = 0; k <= kFftSize / 2; ++k) {
                plan_->freq[k][0] *= gains[k];
                plan_->freq[k][1] *= gains[k];
            }
            fftwf_execute(plan_->backward);
            for (std::size_t i = 0; i < kFftSize; ++i)
                acc[i] += plan_->time[i] * window_[i] * scale;
        }
        std::copy(acc.begin(), acc.begin() + kHop, ready_[c].begin());
        std::copy(acc.begin() + kHop, acc.end(), acc.begin());
        std::fill(acc.end() - kHop, acc.end(), 0.0f);
    }
}

std::size_t Equalizer::process(const std::int16_t* in, std::size_t count, std::int16_t* out) {
    std::size_t produced = 0;
    const float step = 1.0f / kLatency;
    std::size_t i = 0;
    while (i < count) {
        // A run that stays inside one hop and one turn of the delay line.
        const std::size_t n = std::min({count - i, kHop - fill_, kLatency - dryPos_});
        const bool steady = active_ ? mix_ >= 1.0f : mix_ <= 0.0f;
        const std::size_t skip = static_cast<std::size_t>(std::min<std::uint64_t>(drop_, n));
        if (steady && !active_) {
            // Flat: the delayed input itself, bit for bit.
            for (int c = 0; c < 2; ++c) {
                std::int16_t* dry = dry_[c].data() + dryPos_;
                const std::int16_t* src = in + 2 * i + static_cast<std::size_t>(c);
                std::int16_t* to = out + 2 * produced + static_cast<std::size_t>(c);
                for (std::size_t k = 0; k < skip; ++k)
                    dry[k] = src[2 * k];
                for (std::size_t k = skip; k < n; ++k) {
                    to[2 * (k - skip)] = dry[k];
                    dry[k] = src[2 * k];
                }
            }
        } else {
            // Filtered, or crossing between dry and filtered: through the limiter, so boosts never clip.
            for (std::size_t k = 0; k < n; ++k) {
                float value[2];
                for (int c = 0; c < 2; ++c) {
                    const std::size_t at = dryPos_ + k;
                    const float wet = ready_[c][fill_ + k];
                    value[c] = steady ? wet : static_cast<float>(dry_[c][at]) * (1.0f - mix_) + wet * mix_;
                    const std::int16_t sample = in[2 * (i + k) + static_cast<std::size_t>(c)];
                    dry_[c][at] = sample;
                }
                const float gain = limiter_.gainFor(std::max(std::fabs(value[0]), std::fabs(value[1])));
                if (k >= skip) {
                    out[2 * (produced + k - skip)] = toSample(value[0] * gain);
                    out[2 * (produced + k - skip) + 1] = toSample(value[1] * gain);
                }
                if (!steady)
                    mix_ = active_ ? std::min(1.0f, mix_ + step) : std::max(0.0f, mix_ - step);
            }
        }
        drop_ -= skip;
        produced += n - skip;
        inputs_ += n;
        outputs_ += n - skip;
        i += n;
        dryPos_ = (dryPos_ + n) % kLatency;
        fill_ += n;
        if (fill_ == kHop)
            runHop();
    }
    return produced;
}

std::size_t Equalizer::flush(std::int16_t* out) {
    const std::int16_t silence[2] = {0, 0};
    std::size_t produced = 0;
    while (outputs_ < inputs_) {
        std::int16_t frame[2];
        const std::size_t got = process(silence, 1, frame);
        --inputs_; // the padding is not part of the stream
        if (got == 1) {
            out[2 * produced] = frame[0];
            out[2 * produced + 1] = frame[1];
            ++produced;
        }
    }
    return produced;
}
