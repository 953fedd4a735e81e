#pragma once

#include <cstdint>
#include <memory>

// The spectrum analyser of the engine: the six operations the feedback displays use.
// One analyser serves one channel; create it on any thread, use it from one thread at a time.
class FftAnalyzer {
public:
    static constexpr int kMaxSamples = 128;
    static constexpr int kSpectrumSize = 64;

    // fft_analyzer_new: 0 on success (out set), a negative code otherwise.
    static int create(std::unique_ptr<FftAnalyzer>& out);
    // fft_analyzer_delete.
    static void destroy(std::unique_ptr<FftAnalyzer> analyzer);

    ~FftAnalyzer();
    FftAnalyzer(const FftAnalyzer&) = delete;
    FftAnalyzer& operator=(const FftAnalyzer&) = delete;

    // fft_analyzer_set_samples: up to 128 samples of one channel (more are ignored).
    void setSamples(const std::int16_t* samples, int count) noexcept;
    // fft_analyzer_get_spectrum: 64 bytes, band 0 the lowest frequencies.
    void getSpectrum(std::uint8_t* spectrum) noexcept;
    // fft_analyzer_interpolate_samples_signed / _unsigned: resamples count samples to outCount values
    // (signed: -128..127; unsigned: 0..255 with silence at 128). No allocation.
    static void interpolateSamplesSigned(const std::int16_t* samples, int count, std::int8_t* out,
                                         int outCount) noexcept;
    static void interpolateSamplesUnsigned(const std::int16_t* samples, int count, std::uint8_t* out,
                                           int outCount) noexcept;

private:
    FftAnalyzer();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
