// Each effect changes a real tone the way a listener expects.
#include "dsp/EffectsFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;

using Frames = std::vector<std::int16_t>;

// A sine of the given frequency and amplitude on each channel (0 leaves a channel silent).
Frames tone(std::size_t frames, double hz, double left, double right) {
    Frames f(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double s = std::sin(2 * kPi * hz * double(i) / kRate);
        f[2 * i] = static_cast<std::int16_t>(std::lround(left * s));
        f[2 * i + 1] = static_cast<std::int16_t>(std::lround(right * s));
    }
    return f;
}

double rms(const Frames& f, int channel, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(f[2 * i + channel]) * f[2 * i + channel];
    return std::sqrt(sum / double(to - from));
}

void process(EffectsFilter& filter, Frames& f) {
    FilterInstance instance;
    for (std::size_t i = 0; i < f.size() / 2; i += 1152)
        filter.process(instance, f.data() + 2 * i, std::min<std::size_t>(1152, f.size() / 2 - i));
}

std::unique_ptr<EffectsFilter> withEffect(EffectsFilter::Effect effect) {
    static const int marker = 1;
    auto filter = std::make_unique<EffectsFilter>(1);
    filter->command(EffectsFilter::commandCode(1, effect), &marker);
    return filter;
}

TEST(EffectsTone, EchoAddsTheDelayedCopyOnTheOtherChannel) {
    // 100 ms of 440 Hz on the left only, then silence.
    Frames f = tone(44100, 440, 16000, 0);
    std::fill(f.begin() + 2 * 4410, f.end(), std::int16_t(0));
    auto filter = withEffect(EffectsFilter::Echo);
    process(*filter, f);
    EXPECT_EQ(rms(f, 1, 0, 2500), 0.0);
    EXPECT_NEAR(rms(f, 1, 2500, 4410 + 2500), 16000 / std::sqrt(2.0) / 2, 100); // half level, delayed
    EXPECT_EQ(rms(f, 1, 4410 + 2500, 44100), 0.0);                             // once only
}

TEST(EffectsTone, VoiceRemovalCancelsACentredTone) {
    Frames centred = tone(44100, 1000, 12000, 12000);
    Frames side = tone(44100, 1000, 12000, 0);
    auto filter = withEffect(EffectsFilter::VoiceRemoval);
    process(*filter, centred);
    process(*filter, side);
    EXPECT_EQ(rms(centred, 0, 0, 44100) + rms(centred, 1, 0, 44100), 0.0);
    EXPECT_NEAR(rms(side, 0, 0, 44100), 12000 / std::sqrt(2.0), 50);
}

TEST(EffectsTone, RotationMovesTheLevelBetweenChannels) {
    // One sweep lasts about 14.2 s; look a quarter turn in (left full, right silent) and half a turn in.
    const std::size_t quarter = std::size_t(std::lround((kPi / 2 - kPi / 4) / 0.00001));
    const std::size_t half = std::size_t(std::lround((kPi - kPi / 4) / 0.00001));
    Frames f = tone(half + 4410, 440, 16000, 16000);
    auto filter = withEffect(EffectsFilter::Rotation);
    process(*filter, f);
    const double full = 16000 / std::sqrt(2.0);
    EXPECT_NEAR(rms(f, 0, 0, 4410), full * 0.707, 300);
    EXPECT_NEAR(rms(f, 1, 0, 4410), full * 0.707, 300);
    EXPECT_NEAR(rms(f, 0, quarter - 2205, quarter + 2205), full, 300);
    EXPECT_LT(rms(f, 1, quarter - 2205, quarter + 2205), full * 0.05);
    EXPECT_LT(rms(f, 0, half - 2205, half + 2205), full * 0.05);
    EXPECT_NEAR(rms(f, 1, half - 2205, half + 2205), full, 300);
}

TEST(EffectsTone, FlangerCombsTheTone) {
    // The delayed copy is added at full level: a sweep through phase makes the level rise and fall.
    Frames f = tone(44100 * 4, 500, 10000, 10000);
    auto filter = withEffect(EffectsFilter::Flanger);
    process(*filter, f);
    double lo = 1e9, hi = 0;
    for (std::size_t w = 1; w < 4 * 100; ++w) {
        const double r = rms(f, 0, w * 441, (w + 1) * 441);
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    EXPECT_GT(hi, 10000 / std::sqrt(2.0) * 1.5);
    EXPECT_LT(lo, 10000 / std::sqrt(2.0) * 0.5);
}

} // namespace
