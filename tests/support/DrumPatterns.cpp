/*
 * Synthesises drum loops and noise as 16-bit stereo for tests. drumPattern walks the time line in
 * eighth-note steps and adds each instrument's samples into one mono buffer of doubles. toStereo
 * then clips that buffer and copies it into both channels. The add helpers only add and stop at
 * the buffer's end, so overlapping hits sum and hits near the end are cut short. Noise comes from
 * fixed seeds, so equal arguments give equal samples.
 */
#include "support/DrumPatterns.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

void addKick(std::vector<double>& mix, std::size_t at) {
    double phase = 0.0;
    for (std::size_t i = 0; i < kPatternRate * 3 / 10 && at + i < mix.size(); ++i) {
        const double t = static_cast<double>(i) / kPatternRate;
        // The pitch glides from 150 Hz down toward 50 Hz; accumulating the phase keeps the wave
        // continuous while its frequency changes. The hit lasts 3/10 s, which is 13230 samples.
        phase += kTwoPi * (50.0 + 100.0 * std::exp(-t * 30.0)) / kPatternRate;
        mix[at + i] += 0.9 * std::exp(-t * 12.0) * std::sin(phase);
    }
}

void addSnare(std::vector<double>& mix, std::size_t at, std::mt19937& noise) {
    std::uniform_real_distribution<double> white(-1.0, 1.0);
    // A fifth of a second (8820 samples) of noise plus a 185 Hz tone, both fading together.
    for (std::size_t i = 0; i < kPatternRate / 5 && at + i < mix.size(); ++i) {
        const double t = static_cast<double>(i) / kPatternRate;
        mix[at + i] += std::exp(-t * 25.0) * (0.35 * white(noise) + 0.3 * std::sin(kTwoPi * 185.0 * t));
    }
}

void addHat(std::vector<double>& mix, std::size_t at, std::mt19937& noise) {
    std::uniform_real_distribution<double> white(-1.0, 1.0);
    double last = 0.0;
    for (std::size_t i = 0; i < kPatternRate / 20 && at + i < mix.size(); ++i) {
        const double t = static_cast<double>(i) / kPatternRate;
        const double sample = white(noise);
        // Each sample minus the previous one cancels slow changes.
        mix[at + i] += 0.12 * std::exp(-t * 90.0) * (sample - last); // a first difference: only the highs
        last = sample;
    }
}

void addBass(std::vector<double>& mix, std::size_t at, std::size_t length, double hertz) {
    for (std::size_t i = 0; i < length && at + i < mix.size(); ++i) {
        const double t = static_cast<double>(i) / kPatternRate;
        // The min() term ramps the note in over 5 ms (t × 200 reaches 1 at t = 0.005) before the
        // exponential decay takes over.
        const double envelope = std::min(1.0, t * 200.0) * std::exp(-t * 4.0);
        mix[at + i] += 0.25 * envelope * std::sin(kTwoPi * hertz * t);
    }
}

std::vector<std::int16_t> toStereo(const std::vector<double>& mix) {
    std::vector<std::int16_t> out(mix.size() * 2);
    for (std::size_t i = 0; i < mix.size(); ++i) {
        // Overlapping hits can pass ±1, so the value is clamped first and then scaled to at most
        // 0.8 of full scale, a peak of 26214.
        const auto v = static_cast<std::int16_t>(std::lround(std::clamp(mix[i], -1.0, 1.0) * 32767.0 * 0.8));
        out[2 * i] = v;
        out[2 * i + 1] = v;
    }
    return out;
}

} // namespace

std::vector<std::int16_t> drumPattern(double bpm, double seconds, double firstBeat, bool fourOnTheFloor) {
    std::vector<double> mix(static_cast<std::size_t>(seconds * kPatternRate), 0.0);
    std::mt19937 noise(7);
    const double beat = 60.0 / bpm;
    const double bassNotes[] = {55.0, 55.0, 65.4, 49.0, 55.0, 73.4, 65.4, 49.0};
    int index = 0;
    // index counts eighths; at 120 bpm each step is 0.25 s. Odd steps carry only a hat, and even
    // steps are quarters.
    for (double t = firstBeat; t < seconds; t += beat / 2.0, ++index) {
        const auto at = static_cast<std::size_t>(std::lround(t * kPatternRate));
        addHat(mix, at, noise);
        if (index % 2 != 0)
            continue;
        // The quarter's place in a four-beat bar: places 0 and 2 take the kick, 1 and 3 the snare.
        // The eight-entry bass table repeats every two bars.
        const int inBar = (index / 2) % 4;
        if (fourOnTheFloor || inBar == 0 || inBar == 2)
            addKick(mix, at);
        if (inBar == 1 || inBar == 3)
            addSnare(mix, at, noise);
        // Each bass note lasts 0.9 of a beat, so consecutive notes don't overlap.
        addBass(mix, at, static_cast<std::size_t>(beat * 0.9 * kPatternRate), bassNotes[(index / 2) % 8]);
    }
    return toStereo(mix);
}

std::vector<std::int16_t> whiteNoise(double seconds, double amplitude) {
    std::mt19937 noise(11);
    std::uniform_real_distribution<double> white(-amplitude, amplitude);
    // Amplitudes above 1 are clipped by toStereo.
    std::vector<double> mix(static_cast<std::size_t>(seconds * kPatternRate));
    for (double& v : mix)
        v = white(noise);
    return toStereo(mix);
}
