/*
 * Makes stereo test signals as interleaved doubles at 48 kHz and measures them. referenceLoudness
 * gives an ungated K-weighted loudness, and scaledTo uses it to bring a signal to a target.
 * toSamples and writeLoudWav turn the result into 16-bit WAV data. clicks combines chord and
 * scaledTo, then overwrites short loud bursts onto the quiet chord.
 */
#include "support/LoudSignals.h"

#include "support/ToneFiles.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

std::vector<double> pinkNoise(double seconds, unsigned seed) {
    const auto frames = static_cast<std::size_t>(seconds * kLoudRate);
    std::vector<double> out(frames * 2);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> white(-1.0, 1.0);
    // Each channel runs its own filter state over its own stretch of the generator's output. The
    // channels are therefore independent, and a given seed always yields the same signal.
    for (int channel = 0; channel < 2; ++channel) {
        double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
        for (std::size_t i = 0; i < frames; ++i) {
            const double w = white(random);
            b0 = 0.99886 * b0 + w * 0.0555179;
            b1 = 0.99332 * b1 + w * 0.0750759;
            b2 = 0.96900 * b2 + w * 0.1538520;
            b3 = 0.86650 * b3 + w * 0.3104856;
            b4 = 0.55000 * b4 + w * 0.5329522;
            b5 = -0.7616 * b5 - w * 0.0168980;
            out[2 * i + channel] = (b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362) * 0.11;
            // b6 is set after it is used, so each output includes the previous sample's white
            // value.
            b6 = w * 0.115926;
        }
    }
    return out;
}

std::vector<double> chord(double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * kLoudRate);
    std::vector<double> out(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kLoudRate;
        double v = 0.0;
        for (double hertz : {110.0, 220.0, 440.0, 880.0})
            v += 0.2 * std::sin(2.0 * std::numbers::pi * hertz * t);
        // Four sines of 0.2 each, so the peak is at most 0.8.
        out[2 * i] = out[2 * i + 1] = v;
    }
    return out;
}

std::vector<double> clicks(double seconds, double baseLufs) {
    std::vector<double> out = scaledTo(chord(seconds), baseLufs);
    const std::size_t frames = out.size() / 2;
    // Bursts start at 0.5 s and repeat every second: a 3 s signal gets them at frames 24000, 72000
    // and 120000. A burst replaces the chord rather than adding to it, and one that would not fit
    // whole is left out.
    for (std::size_t at = kLoudRate / 2; at + 48 < frames; at += kLoudRate)
        for (std::size_t k = 0; k < 48; ++k) // a millisecond of a 3 kHz burst
            out[2 * (at + k)] = out[2 * (at + k) + 1] =
                0.7 * std::sin(2.0 * std::numbers::pi * 3000.0 * static_cast<double>(k) / kLoudRate);
    return out;
}

double referenceLoudness(const std::vector<double>& stereo) {
    // BS.1770-4 K-weighting at 48 kHz: the high shelf, then the high pass.
    constexpr double b1[3] = {1.53512485958697, -2.69169618940638, 1.19839281085285};
    constexpr double a1[3] = {1.0, -1.69065929318241, 0.73248077421585};
    constexpr double b2[3] = {1.0, -2.0, 1.0};
    constexpr double a2[3] = {1.0, -1.99004745483398, 0.99007225036621};
    const std::size_t frames = stereo.size() / 2;
    double total = 0.0;
    for (int channel = 0; channel < 2; ++channel) {
        // Filter state starts from zero for each channel; the channels' mean squares are then
        // summed with equal weight.
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0, z1 = 0, z2 = 0, sum = 0;
        for (std::size_t i = 0; i < frames; ++i) {
            const double x = stereo[2 * i + channel];
            // Two biquads in direct form I: y comes from the shelf, and z is the high pass applied
            // to y.
            const double y = b1[0] * x + b1[1] * x1 + b1[2] * x2 - a1[1] * y1 - a1[2] * y2;
            const double z = b2[0] * y + b2[1] * y1 + b2[2] * y2 - a2[1] * z1 - a2[2] * z2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            z2 = z1;
            z1 = z;
            sum += z * z;
        }
        total += sum / static_cast<double>(frames);
    }
    return -0.691 + 10.0 * std::log10(total);
}

std::vector<double> scaledTo(const std::vector<double>& stereo, double lufs) {
    // Because the filters are linear, a gain g shifts the result by 20·log10(g) dB. Going from -20
    // to -14 LUFS gives a factor of 10^0.3 ≈ 1.995. Nothing is clipped here.
    const double factor = std::pow(10.0, (lufs - referenceLoudness(stereo)) / 20.0);
    std::vector<double> out(stereo);
    for (double& v : out)
        v *= factor;
    return out;
}

std::vector<std::int16_t> toSamples(const std::vector<double>& stereo) {
    std::vector<std::int16_t> out(stereo.size());
    for (std::size_t i = 0; i < stereo.size(); ++i)
        out[i] = static_cast<std::int16_t>(std::clamp(std::lround(stereo[i] * 32767.0), -32768L, 32767L));
    return out;
}

void writeLoudWav(const std::string& path, const std::vector<double>& stereo) {
    writeSamples(path, toSamples(stereo), kLoudRate, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
}
