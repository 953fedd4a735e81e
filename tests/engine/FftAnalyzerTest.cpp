/*
 * Checks FftAnalyzer in two ways. The first is the factory path: create fills a pointer,
 * setSamples loads up to 128 samples, and getSpectrum writes 64 byte-sized bands. The second is
 * the static interpolateSamplesSigned and interpolateSamplesUnsigned helpers, which resample
 * 16-bit samples to a wanted count of 8-bit values.
 */
#include "engine/FftAnalyzer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// create reports success with 0 and must leave a non-null analyzer; EXPECT is used rather than
// ASSERT so the helper can still return.
std::unique_ptr<FftAnalyzer> make() {
    std::unique_ptr<FftAnalyzer> analyzer;
    EXPECT_EQ(FftAnalyzer::create(analyzer), 0);
    EXPECT_TRUE(analyzer);
    return analyzer;
}

TEST(FftAnalyzerTest, ASineLightsItsOwnBand) {
    auto analyzer = make();
    // A sine with band+1 cycles per 128 samples must peak at index band; for example, band 0 gets
    // one full cycle over the buffer.
    for (int band : {0, 10, 40, 62}) {
        std::int16_t samples[128];
        for (int i = 0; i < 128; ++i)
            samples[i] = static_cast<std::int16_t>(30000 * std::sin(2 * std::numbers::pi * (band + 1) * i / 128.0));
        analyzer->setSamples(samples, 128);
        std::uint8_t spectrum[64];
        analyzer->getSpectrum(spectrum);
        EXPECT_EQ(std::max_element(spectrum, spectrum + 64) - spectrum, band);
        // An amplitude of 30000, close to full scale, should drive its own band to at least 240 of
        // 255.
        EXPECT_GE(spectrum[band], 240);
    }
    FftAnalyzer::destroy(std::move(analyzer));
}

TEST(FftAnalyzerTest, SilenceAndFewSamplesGiveAnEmptySpectrum) {
    auto analyzer = make();
    const std::int16_t silence[200] = {};
    analyzer->setSamples(silence, 200); // more than 128 are ignored
    std::uint8_t spectrum[64];
    analyzer->getSpectrum(spectrum);
    EXPECT_TRUE(std::all_of(spectrum, spectrum + 64, [](std::uint8_t v) { return v == 0; }));
    // A null buffer with a count of 0 must give an all-zero spectrum, the same as silence.
    analyzer->setSamples(nullptr, 0);
    analyzer->getSpectrum(spectrum);
    EXPECT_TRUE(std::all_of(spectrum, spectrum + 64, [](std::uint8_t v) { return v == 0; }));
}

TEST(FftAnalyzerTest, InterpolationResamplesToTheWantedCount) {
    std::int16_t ramp[128];
    // The ramp starts at -32768 and climbs 512 per sample; the last sample gets an extra 511 so it
    // lands on 32767 (-32768 + 127*512 + 511).
    for (int i = 0; i < 128; ++i)
        ramp[i] = static_cast<std::int16_t>(-32768 + i * 512 + (i == 127 ? 511 : 0));
    std::int8_t values[251];
    FftAnalyzer::interpolateSamplesSigned(ramp, 128, values, 251);
    // The ramp's endpoints map to the signed extremes, and the unsigned form is the same scale
    // shifted up by 128.
    EXPECT_EQ(values[0], -128);
    EXPECT_EQ(values[250], 127);
    EXPECT_TRUE(std::is_sorted(values, values + 251));
    std::uint8_t unsignedValues[251];
    FftAnalyzer::interpolateSamplesUnsigned(ramp, 128, unsignedValues, 251);
    EXPECT_EQ(unsignedValues[0], 0);
    EXPECT_EQ(unsignedValues[250], 255);
    const std::int16_t silence[4] = {};
    // Silence lands on the unsigned midpoint 128, and no input at all gives signed 0.
    FftAnalyzer::interpolateSamplesUnsigned(silence, 4, unsignedValues, 251);
    EXPECT_TRUE(std::all_of(unsignedValues, unsignedValues + 251, [](std::uint8_t v) { return v == 128; }));
    FftAnalyzer::interpolateSamplesSigned(nullptr, 0, values, 251);
    EXPECT_TRUE(std::all_of(values, values + 251, [](std::int8_t v) { return v == 0; }));
}

} // namespace
