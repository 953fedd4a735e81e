#include "engine/SincResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

constexpr int kHalf = SincResampler::kTaps / 2;
constexpr std::size_t kTaps = SincResampler::kTaps;
constexpr double kBeta = 10.0;      // Kaiser: about 100 dB down in the stop band
constexpr double kCutoff = 0.893;   // of the Nyquist frequency: the -6 dB point, about 19.7 kHz at 44.1 kHz
constexpr std::size_t kHistory = SincResampler::kHistory; // frames before the first output frame's own

double besselI0(double x) {
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

// The tap k of phase p sits this many input frames from the output point.
double distance(int phase, int tap) {
    return static_cast<double>(tap - (kHalf - 1)) - static_cast<double>(phase) / SincResampler::kPhases;
}

typedef float Vec4 __attribute__((vector_size(16))); // four lanes; GCC and Clang map it to SSE

Vec4 load(const float* from) {
    Vec4 v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

} // namespace

namespace {

// The Kaiser window of every phase and tap, the same for every step: made once, the first time a kernel is.
const std::vector<float>& kaiserWindow() {
    static const std::vector<float> window = [] {
        std::vector<float> w((SincResampler::kPhases + 1) * kTaps);
        const double norm = besselI0(kBeta);
        for (int p = 0; p <= SincResampler::kPhases; ++p) {
            for (int k = 0; k < SincResampler::kTaps; ++k) {
                const double u = distance(p, k) / kHalf;
                w[static_cast<std::size_t>(p) * kTaps + static_cast<std::size_t>(k)] =
                    std::abs(u) >= 1.0 ? 0.0f : static_cast<float>(besselI0(kBeta * std::sqrt(1.0 - u * u)) / norm);
            }
        }
        return w;
    }();
    return window;
}

} // namespace

SincResampler::SincResampler() {
    kernel_.resize((kPhases + 1) * kTaps * 2);
    left_.resize(4096 + kTaps);
    right_.resize(4096 + kTaps);
    reset();
}

void SincResampler::setStep(double step) {
    step_ = step; // the kernel follows when the next frames are made: a stream that is never resampled needs none
}

void SincResampler::buildKernel() {
    builtFor_ = step_;
    // Speeding up needs the cut-off under the output's Nyquist frequency, which is lower in input terms.
    const double cutoff = kCutoff / std::max(1.0, step_);
    const std::vector<float>& window = kaiserWindow();
    std::vector<float>& kernel = kernel_;
    for (int p = 0; p <= kPhases; ++p) {
        float* row = kernel.data() + static_cast<std::size_t>(p) * kTaps * 2;
        double sum = 0.0;
        double taps[kTaps];
        for (int k = 0; k < SincResampler::kTaps; ++k) {
            const double x = distance(p, k);
            const double sinc = x == 0.0 ? cutoff : std::sin(std::numbers::pi * cutoff * x) / (std::numbers::pi * x);
            taps[k] = sinc * window[static_cast<std::size_t>(p) * kTaps + static_cast<std::size_t>(k)];
            sum += taps[k];
        }
        // Each phase passes a steady level unchanged: no ripple as the phase moves.
        for (std::size_t k = 0; k < kTaps; ++k)
            row[k] = static_cast<float>(taps[k] / sum);
    }
    for (int p = 0; p < kPhases; ++p) {
        float* row = kernel.data() + static_cast<std::size_t>(p) * kTaps * 2;
        const float* next = row + kTaps * 2;
        for (std::size_t k = 0; k < kTaps; ++k)
            row[kTaps + k] = next[k] - row[k];
    }
}

void SincResampler::reset(const float* past, std::size_t count) {
    std::fill(left_.begin(), left_.begin() + kHistory, 0.0f);
    std::fill(right_.begin(), right_.begin() + kHistory, 0.0f);
    const std::size_t kept = past == nullptr ? 0 : std::min(count, kHistory);
    for (std::size_t i = 0; i < kept; ++i) {
        left_[kHistory - kept + i] = past[2 * (count - kept + i)];
        right_[kHistory - kept + i] = past[2 * (count - kept + i) + 1];
    }
    frames_ = kHistory;
    position_ = static_cast<double>(kHistory);
    shifted_ = 0;
    received_ = 0;
}

void SincResampler::save(State& state) const {
    state.left.assign(left_.begin(), left_.begin() + static_cast<std::ptrdiff_t>(frames_));
    state.right.assign(right_.begin(), right_.begin() + static_cast<std::ptrdiff_t>(frames_));
    state.position = position_;
    state.shifted = shifted_;
    state.received = received_;
}

void SincResampler::restore(const State& state) {
    if (state.left.size() > left_.size()) {
        left_.resize(state.left.size());
        right_.resize(state.left.size());
    }
    std::copy(state.left.begin(), state.left.end(), left_.begin());
    std::copy(state.right.begin(), state.right.end(), right_.begin());
    frames_ = state.left.size();
    position_ = state.position;
    shifted_ = state.shifted;
    received_ = state.received;
}

void SincResampler::append(const float* in, std::size_t count) {
    if (frames_ + count > left_.size()) {
        left_.resize(frames_ + count);
        right_.resize(frames_ + count);
    }
    for (std::size_t i = 0; i < count; ++i) {
        left_[frames_ + i] = in[2 * i];
        right_[frames_ + i] = in[2 * i + 1];
    }
    frames_ += count;
}

void SincResampler::process(const float* in, std::size_t count, std::vector<float>& out) {
    append(in, count);
    received_ += count;
    render(out, false);
}

void SincResampler::flush(std::vector<float>& out) {
    const float silence[2 * kHalf] = {};
    append(silence, kHalf); // the last frames' own taps reach this far ahead
    render(out, true);
}

void SincResampler::render(std::vector<float>& out, bool toEnd) {
    if (builtFor_ != step_)
        buildKernel();
    const double end = toEnd ? static_cast<double>(received_ - shifted_ + kHistory) : 1e300;
    for (;;) {
        const auto whole = static_cast<std::size_t>(position_);
        if (whole + kHalf >= frames_ || position_ >= end)
            break;
        const double phase = (position_ - static_cast<double>(whole)) * kPhases;
        const auto p = static_cast<std::size_t>(phase);
        const auto t = static_cast<float>(phase - static_cast<double>(p));
        const float* row = kernel_.data() + p * kTaps * 2;
        const float* l = left_.data() + whole - kHistory;
        const float* r = right_.data() + whole - kHistory;
        const Vec4 tv = {t, t, t, t};
        Vec4 sumL = {};
        Vec4 sumR = {};
        for (std::size_t k = 0; k < kTaps; k += 4) {
            const Vec4 c = load(row + k) + tv * load(row + kTaps + k);
            sumL += c * load(l + k);
            sumR += c * load(r + k);
        }
        out.push_back(sumL[0] + sumL[1] + sumL[2] + sumL[3]);
        out.push_back(sumR[0] + sumR[1] + sumR[2] + sumR[3]);
        position_ += step_;
    }
    // What no output frame will reach again goes; kHistory frames stay before the next one.
    const auto whole = static_cast<std::size_t>(position_);
    const std::size_t drop = std::min(frames_, whole > kHistory ? whole - kHistory : 0);
    if (drop > 0) {
        std::copy(left_.begin() + static_cast<std::ptrdiff_t>(drop), left_.begin() + static_cast<std::ptrdiff_t>(frames_), left_.begin());
        std::copy(right_.begin() + static_cast<std::ptrdiff_t>(drop), right_.begin() + static_cast<std::ptrdiff_t>(frames_), right_.begin());
        frames_ -= drop;
        position_ -= static_cast<double>(drop);
        shifted_ += drop;
    }
}
