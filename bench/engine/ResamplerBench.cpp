// Weighs the resamplers the pitch could run on: libsamplerate's sinc converters against libsoxr's
// variable-rate mode. Prints one table: speed on stereo music-like sound at pitch 1050 (times real time in
// the converting thread's CPU time),
// THD+N of a 1 kHz tone at pitch 920 and 1080, and over a stepped sweep of tones from 20 Hz to 20 kHz the
// strongest component that is not the tone (aliases, images, distortion), relative to the tone put in, and
// the level the 20 kHz tone comes out at. All in 32-bit float, so the figures are the converter's own.

#include "engine/SincResampler.h"

#include <fftw3.h>
#include <samplerate.h>
#include <soxr.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr std::size_t kBlock = 4096;

class Converter {
public:
    virtual ~Converter() = default;
    // Appends what count interleaved stereo frames give at the pitch (thousandths) to out.
    virtual void process(const float* in, std::size_t count, std::vector<float>& out) = 0;
};

class SampleRateConverter : public Converter {
public:
    SampleRateConverter(int type, int pitch) : ratio_(1000.0 / pitch) {
        int error = 0;
        state_ = src_new(type, 2, &error);
    }
    ~SampleRateConverter() override { src_delete(state_); }
    void process(const float* in, std::size_t count, std::vector<float>& out) override {
        SRC_DATA data{};
        data.data_in = in;
        data.input_frames = static_cast<long>(count);
        data.src_ratio = ratio_;
        while (data.input_frames > 0) {
            const std::size_t at = out.size();
            const long room = static_cast<long>(count * ratio_) + 64;
            out.resize(at + static_cast<std::size_t>(room) * 2);
            data.data_out = out.data() + at;
            data.output_frames = room;
            src_process(state_, &data);
            out.resize(at + static_cast<std::size_t>(data.output_frames_gen) * 2);
            data.data_in += data.input_frames_used * 2;
            data.input_frames -= data.input_frames_used;
            if (data.input_frames_used == 0 && data.output_frames_gen == 0)
                break;
        }
    }

private:
    SRC_STATE* state_ = nullptr;
    double ratio_;
};

class SoxrConverter : public Converter {
public:
    SoxrConverter(unsigned long recipe, int pitch) {
        const soxr_quality_spec_t quality = soxr_quality_spec(recipe, SOXR_VR);
        soxr_error_t error = nullptr;
        state_ = soxr_create(2.0, 1.0, 2, &error, nullptr, &quality, nullptr); // ratios up to 2 (pitch 2000)
        soxr_set_io_ratio(state_, pitch / 1000.0, 0);
    }
    ~SoxrConverter() override { soxr_delete(state_); }
    void process(const float* in, std::size_t count, std::vector<float>& out) override {
        while (count > 0) {
            const std::size_t at = out.size();
            const std::size_t room = count + 64;
            out.resize(at + room * 2);
            std::size_t used = 0;
            std::size_t made = 0;
            soxr_process(state_, in, count, &used, out.data() + at, room, &made);
            out.resize(at + made * 2);
            in += used * 2;
            count -= used;
            if (used == 0 && made == 0)
                break;
        }
    }

private:
    soxr_t state_ = nullptr;
};

class OwnSincConverter : public Converter {
public:
    explicit OwnSincConverter(int pitch) { resampler_.setStep(pitch / 1000.0); }
    void process(const float* in, std::size_t count, std::vector<float>& out) override { resampler_.process(in, count, out); }

private:
    SincResampler resampler_;
};

struct Candidate {
    const char* name;
    std::function<std::unique_ptr<Converter>(int pitch)> make;
};

std::vector<float> run(Converter& converter, const std::vector<float>& in) {
    std::vector<float> out;
    out.reserve(in.size() * 2);
    for (std::size_t at = 0; at < in.size() / 2; at += kBlock)
        converter.process(in.data() + at * 2, std::min(kBlock, in.size() / 2 - at), out);
    return out;
}

std::vector<float> toneFrames(double hertz, double seconds, float amplitude) {
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    std::vector<float> out(frames * 2);
    for (std::size_t i = 0; i < frames; ++i)
        out[2 * i] = out[2 * i + 1] =
            amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * hertz * static_cast<double>(i) / kRate));
    return out;
}

// Power spectrum of the left channel over one second from skip: every tone here comes out on a whole number
// of hertz, so it falls on one bin exactly and no window (and no window leakage) is needed.
constexpr int kFft = kRate;
std::vector<double> spectrum(const std::vector<float>& frames, std::size_t skip) {
    std::vector<double> in(kFft);
    std::vector<fftw_complex> out(kFft / 2 + 1);
    for (std::size_t i = 0; i < static_cast<std::size_t>(kFft); ++i)
        in[i] = frames[(skip + i) * 2];
    fftw_plan plan = fftw_plan_dft_r2c_1d(kFft, in.data(), out.data(), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    std::vector<double> power(out.size());
    for (std::size_t k = 0; k < out.size(); ++k)
        power[k] = out[k][0] * out[k][0] + out[k][1] * out[k][1];
    return power;
}

struct ToneFigures {
    double tonePower = 0;  // in the tone's bin
    double restPower = 0;  // every other bin from 10 Hz up (THD+N)
    double worstSpur = 0;  // the strongest other bin: an alias, an image or a harmonic
};

ToneFigures analyse(const std::vector<float>& frames, int expectedHertz) {
    const std::vector<double> power = spectrum(frames, 8192);
    ToneFigures figures;
    for (std::size_t k = 10; k < power.size(); ++k) {
        if (static_cast<int>(k) == expectedHertz) {
            figures.tonePower = power[k];
        } else {
            figures.restPower += power[k];
            figures.worstSpur = std::max(figures.worstSpur, power[k]);
        }
    }
    return figures;
}

// CPU time of this thread: other work on the machine does not count.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double dB(double ratio) { return 10.0 * std::log10(std::max(ratio, 1e-30)); }

struct Row {
    double speed = 0;
    double thdn[2] = {};
    double spur[2] = {};
    double top[2] = {};
};

Row measure(const Candidate& candidate) {
    Row row;
    // Speed: a minute of two tones and noise at pitch 1050, best of three.
    std::vector<float> music(static_cast<std::size_t>(60 * kRate) * 2);
    unsigned noise = 1;
    for (std::size_t i = 0; i < music.size() / 2; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double t = static_cast<double>(i) / kRate;
        const double v = 0.25 * std::sin(2 * std::numbers::pi * 440 * t) + 0.15 * std::sin(2 * std::numbers::pi * 3100 * t) +
                         0.05 * (static_cast<double>(noise >> 8) / 16777216.0 - 0.5);
        music[2 * i] = static_cast<float>(v);
        music[2 * i + 1] = static_cast<float>(-v);
    }
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
        auto converter = candidate.make(1050);
        const double start = threadSeconds();
        const std::vector<float> out = run(*converter, music);
        best = std::min(best, threadSeconds() - start);
        if (out.empty())
            std::puts("no output");
    }
    row.speed = 60.0 / best;

    const ToneFigures reference = analyse(toneFrames(1000.0, 1.3, 0.5f), 1000);
    const int pitches[2] = {920, 1080};
    for (int p = 0; p < 2; ++p) {
        const int pitch = pitches[p];
        auto converter = candidate.make(pitch);
        const ToneFigures tone = analyse(run(*converter, toneFrames(1000.0, 1.6, 0.5f)), pitch);
        row.thdn[p] = dB(tone.restPower / tone.tonePower);
        double worst = 0;
        const int steps = 31;
        for (int s = 0; s < steps; ++s) {
            // 20 Hz .. 20 kHz put in, each tone chosen to come out on a whole number of hertz.
            const double wanted = 20.0 * std::pow(1000.0, static_cast<double>(s) / (steps - 1));
            const int outHertz = static_cast<int>(std::lround(wanted * pitch / 1000.0));
            auto sweep = candidate.make(pitch);
            const ToneFigures figures = analyse(run(*sweep, toneFrames(outHertz * 1000.0 / pitch, 1.6, 0.5f)), outHertz);
            worst = std::max(worst, figures.worstSpur);
            if (s == steps - 1)
                row.top[p] = dB(figures.tonePower / reference.tonePower);
        }
        row.spur[p] = dB(worst / reference.tonePower);
    }
    return row;
}

} // namespace

// An argument runs only the converters whose name holds it.
int main(int argc, char** argv) {
    const Candidate candidates[] = {
        {"libsamplerate SINC_FASTEST", [](int p) { return std::make_unique<SampleRateConverter>(SRC_SINC_FASTEST, p); }},
        {"libsamplerate SINC_MEDIUM", [](int p) { return std::make_unique<SampleRateConverter>(SRC_SINC_MEDIUM_QUALITY, p); }},
        {"libsamplerate SINC_BEST", [](int p) { return std::make_unique<SampleRateConverter>(SRC_SINC_BEST_QUALITY, p); }},
        {"libsoxr VR, LQ", [](int p) { return std::make_unique<SoxrConverter>(SOXR_LQ, p); }},
        {"libsoxr VR, MQ", [](int p) { return std::make_unique<SoxrConverter>(SOXR_MQ, p); }},
        {"libsoxr VR, HQ", [](int p) { return std::make_unique<SoxrConverter>(SOXR_HQ, p); }},
        {"libsoxr VR, VHQ", [](int p) { return std::make_unique<SoxrConverter>(SOXR_VHQ, p); }},
        {"SincResampler (32 taps, 256 phases)", [](int p) { return std::make_unique<OwnSincConverter>(p); }},
    };
    std::puts("| converter | speed at 1050 (x real time) | THD+N 1 kHz @920 | @1080 | worst spur over the sweep @920 "
              "| @1080 | 20 kHz tone comes out at @920 | @1080 |");
    std::puts("|---|---|---|---|---|---|---|---|");
    for (const Candidate& candidate : candidates) {
        if (argc > 1 && std::string(candidate.name).find(argv[1]) == std::string::npos)
            continue;
        const Row row = measure(candidate);
        std::printf("| %s | %.0f | %.1f dB | %.1f dB | %.1f dB | %.1f dB | %.1f dB | %.1f dB |\n", candidate.name, row.speed,
                    row.thdn[0], row.thdn[1], row.spur[0], row.spur[1], row.top[0], row.top[1]);
        std::fflush(stdout);
    }
    return 0;
}
