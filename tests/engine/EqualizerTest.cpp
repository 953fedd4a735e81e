/*
 * Tests the 32-band equaliser on stereo 16-bit blocks. run feeds a signal through process in
 * blocks of a chosen size and drains with flush what the filter holds back, so output and input
 * line up frame for frame. The checks cover exact pass-through when flat, a 12 dB gain at level
 * 100 on one band and one channel only, and a mid-song change that leaves no trace once the bands
 * are flat again. They also cover a limiter that keeps boosted tones from clipping and how
 * frequencies map to bands.
 */
#include "engine/Equalizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

std::vector<std::int16_t> run(Equalizer& eq, const std::vector<std::int16_t>& in, std::size_t block) {
    // Leaves room for the input plus the kLatency frames that flush may still give back. process
    // and flush answer in frames, hence the ×2 for samples. For example, 20000 frames in blocks of
    // 256 make 78 full blocks and a last one of 32.
    std::vector<std::int16_t> out(in.size() + Equalizer::kLatency * 2);
    std::size_t made = 0;
    for (std::size_t at = 0; at < in.size() / 2; at += block) {
        const std::size_t count = std::min(block, in.size() / 2 - at);
        made += eq.process(in.data() + at * 2, count, out.data() + made * 2);
    }
    made += eq.flush(out.data() + made * 2);
    out.resize(made * 2);
    return out;
}

std::vector<std::int16_t> sine(double hertz, int rate, std::size_t frames, double amplitude) {
    std::vector<std::int16_t> samples(frames * 2);
    for (std::size_t i = 0; i < frames; ++i)
        samples[2 * i] = samples[2 * i + 1] =
            static_cast<std::int16_t>(amplitude * std::sin(2 * std::numbers::pi * hertz * static_cast<double>(i) / rate));
    return samples;
}

double rmsOf(const std::vector<std::int16_t>& s, int channel, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(s[2 * i + static_cast<std::size_t>(channel)]) * s[2 * i + static_cast<std::size_t>(channel)];
    return std::sqrt(sum / static_cast<double>(to - from));
}

TEST(EqualizerTest, FlatBandsPassEverySampleUnchangedWhateverTheBlocks) {
    std::mt19937 random(7);
    std::vector<std::int16_t> noise(20000 * 2);
    // Casting each 32-bit random number to int16 keeps its low bits, so the noise spans the whole
    // 16-bit range.
    for (auto& s : noise)
        s = static_cast<std::int16_t>(random());
    for (std::size_t block : {1u, 100u, 256u, 4096u}) {
        Equalizer eq;
        eq.setRate(44100);
        eq.reset();
        // Exact equality at every block size, down to a single frame, means the latency is fully
        // undone and block edges leave no mark.
        EXPECT_EQ(run(eq, noise, block), noise) << "block " << block;
    }
}

TEST(EqualizerTest, BandsCutAndBoostTheirOwnSliceOnly) {
    constexpr int kRate = 44100;
    constexpr std::size_t kFrames = 44100;
    for (int band : {0, 5, 15, 31}) {
        SCOPED_TRACE(band);
        // Band centres above 20 kHz are capped at 20 kHz for the test tone.
        const double hertz = std::min(Equalizer::bandCentre(band), 20000.0);
        const auto in = sine(hertz, kRate, kFrames, 3000);
        const double level = rmsOf(in, 0, 10000, 40000);
        for (int value : {-100, 100, -50}) {
            std::array<std::int8_t, 64> levels{};
            levels[static_cast<std::size_t>(band)] = static_cast<std::int8_t>(value); // left channel only
            Equalizer eq;
            eq.setRate(kRate);
            eq.setLevels(levels);
            eq.reset();
            const auto out = run(eq, in, 512);
            ASSERT_EQ(out.size(), in.size());
            // Level 100 stands for +12 dB, so -100, 100 and -50 expect -12, +12 and -6 dB, within
            // 0.3 dB. The level is measured away from both ends of the second.
            const double db = 20 * std::log10(rmsOf(out, 0, 10000, 40000) / level);
            EXPECT_NEAR(db, 12.0 * value / 100.0, 0.3) << "value " << value;
            EXPECT_NEAR(rmsOf(out, 1, 10000, 40000), level, level * 0.001) << "the right channel keeps its level";
        }
    }
    // A tone in the middle of band 10 does not hear band 12.
    std::array<std::int8_t, 64> levels{};
    levels[12] = -100;
    Equalizer eq;
    eq.setRate(kRate);
    eq.setLevels(levels);
    eq.reset();
    const auto in = sine(Equalizer::bandCentre(10), kRate, kFrames, 3000);
    const auto out = run(eq, in, 512);
    EXPECT_NEAR(rmsOf(out, 0, 10000, 40000) / rmsOf(in, 0, 10000, 40000), 1.0, 0.01);
}

// Moving the bands mid-song neither shifts the sound in time nor leaves a trace once they are flat again.
TEST(EqualizerTest, ReturningToFlatGivesBackTheInputExactly) {
    std::mt19937 random(3);
    std::vector<std::int16_t> noise(30000 * 2);
    for (auto& s : noise)
        s = static_cast<std::int16_t>(static_cast<int>(random() % 20000) - 10000);
    Equalizer eq;
    eq.setRate(48000);
    eq.reset();
    std::vector<std::int16_t> out(noise.size() + Equalizer::kLatency * 2);
    // Three 10000-frame blocks of noise: flat, then every band on both channels at -60, then flat
    // again. The offsets 20000 and 40000 count samples, so they mark frames 10000 and 20000.
    std::size_t made = eq.process(noise.data(), 10000, out.data());
    std::array<std::int8_t, 64> levels{};
    levels.fill(-60);
    eq.setLevels(levels);
    made += eq.process(noise.data() + 20000, 10000, out.data() + made * 2);
    eq.setLevels({});
    made += eq.process(noise.data() + 40000, 10000, out.data() + made * 2);
    made += eq.flush(out.data() + made * 2);
    ASSERT_EQ(made, 30000u);
    // Frames within 1000 before the first change and within 2000 after the second are not checked.
    // Outside them the output must equal the input exactly, and the middle stretch must differ
    // from it.
    EXPECT_TRUE(std::equal(noise.begin(), noise.begin() + 2 * 9000, out.begin()));
    EXPECT_FALSE(std::equal(noise.begin() + 2 * 12000, noise.begin() + 2 * 18000, out.begin() + 2 * 12000));
    EXPECT_TRUE(std::equal(noise.begin() + 2 * 22000, noise.end(), out.begin() + 2 * 22000));
}

// Longest run of consecutive samples of one channel at the output's extreme values.
std::size_t fullScaleRun(const std::vector<std::int16_t>& s, int channel) {
    std::size_t longest = 0;
    std::size_t run = 0;
    for (std::size_t i = static_cast<std::size_t>(channel); i < s.size(); i += 2) {
        // Any sample that is not at an extreme resets the run, so expecting 0 means that not one
        // sample reaches ±32767.
        run = (s[i] >= 32767 || s[i] <= -32767) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// Boosts on a loud tone are turned down evenly instead of clipped: the wave keeps its shape (a sine's RMS is
// its peak over the square root of 2; a clipped one's is higher) and never touches full scale.
TEST(EqualizerTest, BoostsOnALoudToneNeverClip) {
    constexpr int kRate = 44100;
    struct Case {
        const char* name;
        double hertz;
        int firstBand, lastBand, value;
    };
    for (const Case& c : {Case{"2K at +100", 300.0, 0, 0, 100}, Case{"every band at +100", 5000.0, 0, 31, 100},
                          Case{"one band at +60", Equalizer::bandCentre(9), 9, 9, 60}}) {
        SCOPED_TRACE(c.name);
        // Worked numbers: +12 dB on 16384 would reach about 65200, and +7.2 dB (level 60) about
        // 37500. Both are past 32767, so every case must be turned down.
        const auto in = sine(c.hertz, kRate, kRate, 16384); // -6 dBFS
        std::array<std::int8_t, 64> levels{};
        for (int b = c.firstBand; b <= c.lastBand; ++b)
            levels[static_cast<std::size_t>(b)] = levels[static_cast<std::size_t>(b + 32)] = static_cast<std::int8_t>(c.value);
        Equalizer eq;
        eq.setRate(kRate);
        eq.setLevels(levels);
        eq.reset();
        const auto out = run(eq, in, 1024);
        ASSERT_EQ(out.size(), in.size());
        for (int channel : {0, 1}) {
            EXPECT_EQ(fullScaleRun(out, channel), 0u);
            double peak = 0;
            for (std::size_t i = 10000; i < 40000; ++i)
                peak = std::max(peak, std::abs(static_cast<double>(out[2 * i + static_cast<std::size_t>(channel)])));
            EXPECT_GT(peak, 30000.0) << "the limiter turns down to just under full scale, no further";
            // A sine's peak is its RMS times √2, so this ratio stays near 1 only if the wave was
            // scaled down as a whole and not flattened at the top.
            EXPECT_NEAR(rmsOf(out, channel, 10000, 40000) * std::sqrt(2.0) / peak, 1.0, 0.01);
        }
    }
}

TEST(EqualizerTest, BandsSliceTheAudibleRangeEvenly) {
    // Bands are (20000 - 20) / 32 = 624.375 Hz wide. Frequencies below the range fall in band 0,
    // and those above it in band 31.
    EXPECT_EQ(Equalizer::bandOf(0.0), 0);
    EXPECT_EQ(Equalizer::bandOf(600.0), 0);
    EXPECT_EQ(Equalizer::bandOf(700.0), 1);
    EXPECT_EQ(Equalizer::bandOf(19999.0), 31);
    EXPECT_EQ(Equalizer::bandOf(24000.0), 31);
    EXPECT_NEAR(Equalizer::bandCentre(1) - Equalizer::bandCentre(0), (20000.0 - 20.0) / 32, 1e-9);
}

} // namespace
