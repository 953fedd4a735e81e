/*
 * Turns up to 128 samples of one channel into a 64-byte spectrum. setSamples windows the samples
 * into the FFTW input buffer, and getSpectrum runs the real-to-complex plan made once in the
 * constructor, then maps each bin's magnitude to a byte. create hands out an analyser only when
 * its buffers and plan exist, so the other methods do no null checks. The static interpolation
 * helpers stand apart: they resample a waveform to a display width.
 */
#include "engine/FftAnalyzer.h"

#include "engine/FftwPlanner.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

namespace {
constexpr int kSize = FftAnalyzer::kMaxSamples;
constexpr double kRangeDb = 80.0; // the spectrum bytes cover 80 dB below full scale
} // namespace

struct FftAnalyzer::Impl {
    float* time = nullptr;
    fftwf_complex* freq = nullptr;
    fftwf_plan plan = nullptr;
    float window[kSize] = {};
    float reference = 1.0f; // magnitude of a full-scale sine at the centre of a bin
};

int FftAnalyzer::create(std::unique_ptr<FftAnalyzer>& out) {
    std::unique_ptr<FftAnalyzer> analyzer(new (std::nothrow) FftAnalyzer);
    // The constructor cannot report failure, so create checks what it left behind; a missing Impl
    // or plan frees the half-built analyser here.
    if (!analyzer || !analyzer->impl_ || analyzer->impl_->plan == nullptr)
        return -1;
    out = std::move(analyzer);
    return 0;
}

void FftAnalyzer::destroy(std::unique_ptr<FftAnalyzer> analyzer) { analyzer.reset(); }

FftAnalyzer::FftAnalyzer() : impl_(new (std::nothrow) Impl) {
    if (!impl_)
        return;
    // Allocation and planning share the planner lock. The plan lives as long as the analyser, so
    // getSpectrum only executes it.
    std::lock_guard lock(fftwPlannerMutex());
    impl_->time = fftwf_alloc_real(kSize);
    impl_->freq = fftwf_alloc_complex(kSize / 2 + 1);
    if (impl_->time == nullptr || impl_->freq == nullptr)
        return;
    // Zeroed first so a getSpectrum before any setSamples sees silence.
    std::fill(impl_->time, impl_->time + kSize, 0.0f);
    impl_->plan = fftwf_plan_dft_r2c_1d(kSize, impl_->time, impl_->freq, FFTW_ESTIMATE);
    float sum = 0.0f;
    for (int i = 0; i < kSize; ++i) {
        impl_->window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / kSize));
        sum += impl_->window[i];
    }
    // A sine of amplitude 32767 centred on a bin gives magnitude 32767 × (window sum) / 2, so
    // dividing by this puts full scale at 0 dB.
    impl_->reference = 32767.0f * sum / 2.0f;
}

FftAnalyzer::~FftAnalyzer() {
    if (!impl_)
        return;
    std::lock_guard lock(fftwPlannerMutex());
    if (impl_->plan != nullptr)
        fftwf_destroy_plan(impl_->plan);
    fftwf_free(impl_->time);
    fftwf_free(impl_->freq);
}

void FftAnalyzer::setSamples(const std::int16_t* samples, int count) noexcept {
    // Slots past count are zeroed: 100 samples leave slots 100..127 silent. A negative count reads
    // nothing.
    count = std::clamp(count, 0, kSize);
    for (int i = 0; i < kSize; ++i)
        impl_->time[i] = i < count ? static_cast<float>(samples[i]) * impl_->window[i] : 0.0f;
}

void FftAnalyzer::getSpectrum(std::uint8_t* spectrum) noexcept {
    fftwf_execute(impl_->plan);
    for (int band = 0; band < kSpectrumSize; ++band) {
        const fftwf_complex& bin = impl_->freq[band + 1]; // band 0 is the lowest bin above DC
        const float magnitude = std::sqrt(bin[0] * bin[0] + bin[1] * bin[1]) / impl_->reference;
        // A zero bin skips log10(0) and takes the floor. -80..0 dB maps linearly to 0..255, so -40
        // dB gives 127.5, stored as 127; above full scale clamps to 255.
        const double db = magnitude > 0.0f ? 20.0 * std::log10(magnitude) : -kRangeDb;
        const double scaled = (db + kRangeDb) / kRangeDb * 255.0;
        spectrum[band] = static_cast<std::uint8_t>(std::clamp(scaled, 0.0, 255.0));
    }
}

namespace {
template <typename Out, typename Convert>
void interpolate(const std::int16_t* samples, int count, Out* out, int outCount, Convert convert) {
    if (outCount <= 0)
        return;
    if (count <= 0 || samples == nullptr) {
        std::fill(out, out + outCount, convert(0));
        return;
    }
    // The first output lands on sample 0 and the last on sample count-1. For example, count 128
    // and outCount 64 give step 127/63, so out[63] reads sample 127.
    const double step = outCount > 1 ? static_cast<double>(count - 1) / (outCount - 1) : 0.0;
    for (int i = 0; i < outCount; ++i) {
        const double at = i * step;
        // The min keeps both indices inside the input when rounding puts at on or past the last
        // sample.
        const int left = std::min(static_cast<int>(at), count - 1);
        const int right = std::min(left + 1, count - 1);
        const double part = at - left;
        const double value = samples[left] * (1.0 - part) + samples[right] * part;
        out[i] = convert(static_cast<int>(std::lround(value)));
    }
}
} // namespace

void FftAnalyzer::interpolateSamplesSigned(const std::int16_t* samples, int count, std::int8_t* out,
                                           int outCount) noexcept {
    // The shift keeps the top 8 bits, so -32768 becomes -128 and 32767 becomes 127.
    interpolate(samples, count, out, outCount,
                [](int v) { return static_cast<std::int8_t>(std::clamp(v, -32768, 32767) >> 8); });
}

void FftAnalyzer::interpolateSamplesUnsigned(const std::int16_t* samples, int count, std::uint8_t* out,
                                             int outCount) noexcept {
    interpolate(samples, count, out, outCount,
                [](int v) { return static_cast<std::uint8_t>((std::clamp(v, -32768, 32767) >> 8) + 128); });
}
