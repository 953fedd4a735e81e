#include "EngineFixtures.h"

#include "engine/PitchShifter.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace fixtures;

namespace {

constexpr int kRate = 44100;

std::vector<std::int16_t> shift(const std::vector<std::int16_t>& in, int pitch) {
    PitchShifter shifter;
    shifter.setPitch(pitch);
    shifter.reset();
    std::vector<std::int16_t> out, block;
    for (std::size_t at = 0; at < in.size() / 2; at += 4096) {
        shifter.process(in.data() + at * 2, std::min<std::size_t>(4096, in.size() / 2 - at), block);
        out.insert(out.end(), block.begin(), block.end());
    }
    shifter.flush(block);
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

// The strongest component of the left channel that is not the tone at hertz, in dBFS: a 4-term
// Blackman-Harris window (side lobes 92 dB down) over 65536 frames, the tone's main lobe left out.
double strongestOtherDbfs(const std::vector<std::int16_t>& frames, std::size_t skip, double hertz) {
    constexpr int kSize = 65536;
    std::vector<float> in(kSize);
    double windowSum = 0;
    for (int i = 0; i < kSize; ++i) {
        const double x = 2 * std::numbers::pi * i / kSize;
        const double w = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
        windowSum += w;
        in[static_cast<std::size_t>(i)] = static_cast<float>(w * frames[(skip + static_cast<std::size_t>(i)) * 2]);
    }
    std::vector<fftwf_complex> out(kSize / 2 + 1);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(kSize, in.data(), out.data(), FFTW_ESTIMATE);
    fftwf_execute(plan);
    fftwf_destroy_plan(plan);
    const double fullScale = 32768.0 * windowSum / 2; // a full-scale tone's peak
    const auto toneBin = static_cast<long>(std::lround(hertz * kSize / kRate));
    double strongest = 0;
    for (std::size_t k = 8; k < out.size(); ++k)
        if (std::abs(static_cast<long>(k) - toneBin) > 8)
            strongest = std::max(strongest, std::hypot(static_cast<double>(out[k][0]), static_cast<double>(out[k][1])));
    return 20 * std::log10(std::max(strongest, 1e-9) / fullScale);
}

TEST(PitchShifterTest, AToneComesOutAtThePitchWithNothingElseAboveMinus90Dbfs) {
    const std::vector<std::int16_t> in = tone(kRate, 2, 2.5, 1000.0, 0.5);
    for (int pitch = 850; pitch <= 1150; pitch += 50) {
        SCOPED_TRACE(pitch);
        const std::vector<std::int16_t> out = shift(in, pitch);
        const Sound sound{kRate, 2, out};
        ASSERT_GT(sound.frames(), 8192u + 65536u);
        const double expected = 1000.0 * pitch / 1000.0;
        EXPECT_NEAR(dominantFrequency(sound, 0, 8192), expected, 1.0);
        EXPECT_NEAR(dominantFrequency(sound, 1, 8192), expected, 1.0);
        EXPECT_LT(strongestOtherDbfs(out, 8192, expected), -90.0);
        // The song's length follows the speed.
        EXPECT_NEAR(static_cast<double>(sound.frames()), static_cast<double>(in.size() / 2) * 1000.0 / pitch, 2.0);
    }
}

TEST(PitchShifterTest, PitchThousandHandsOnTheSamplesThemselves) {
    std::vector<std::int16_t> in = tone(kRate, 2, 1.0, 1234.5, 0.9);
    unsigned noise = 7;
    for (std::int16_t& sample : in) { // a little noise, so no resampler could give the same numbers by chance
        noise = noise * 1664525u + 1013904223u;
        sample = static_cast<std::int16_t>(std::clamp(sample + static_cast<int>(noise >> 26) - 32, -32768, 32767));
    }
    EXPECT_TRUE(shift(in, 1000) == in);
    EXPECT_TRUE(shift(in, 0) == in);
}

TEST(PitchShifterTest, ChangesWhilePlayingGlideWithoutAClick) {
    // The pitch moves every 256 frames, as a slider dragged while a deck plays; the wave must stay smooth:
    // no step between two samples beyond what a 1 kHz tone at the highest pitch climbs in one frame.
    const std::vector<std::int16_t> in = tone(kRate, 2, 2.0, 1000.0, 0.5);
    PitchShifter shifter;
    shifter.reset();
    std::vector<std::int16_t> out, block;
    const int pitches[] = {1000, 1150, 850, 1100, 1000, 920, 1080};
    for (std::size_t at = 0, n = 0; at < in.size() / 2; at += 256, ++n) {
        shifter.setPitch(pitches[n % std::size(pitches)]);
        shifter.process(in.data() + at * 2, std::min<std::size_t>(256, in.size() / 2 - at), block);
        out.insert(out.end(), block.begin(), block.end());
    }
    const double steepest = 2 * std::numbers::pi * 1150.0 / kRate * 0.5 * 32767;
    ASSERT_GT(out.size(), in.size() / 2);
    for (std::size_t i = 2; i < out.size(); ++i)
        ASSERT_LE(std::abs(out[i] - out[i - 2]), steepest * 1.02) << "frame " << i / 2;
}

} // namespace
