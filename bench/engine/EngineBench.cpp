// Engine benchmarks. Figures in times real time are audio seconds handled per wall-clock second.

#include "dsp/EffectsFilter.h"
#include "engine/AudioSource.h"
#include "engine/Equalizer.h"
#include "engine/PeakLimiter.h"
#include "engine/PitchShifter.h"
#include "engine/PortAudioOutput.h"
#include "engine/SpscRing.h"
#include "engine/TXAPlayer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <lame/lame.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <numbers>
#include <vector>

namespace {

constexpr double kSongSeconds = 60.0;

// A minute of music-like sound (two tones and a little noise) encoded once with LAME at 192 kbit/s.
const std::string& songPath() {
    static QTemporaryDir dir;
    static const std::string path = [] {
        const std::string file = dir.path().toStdString() + "/song.mp3";
        const int rate = 44100;
        const auto frames = static_cast<int>(rate * kSongSeconds);
        std::vector<short> pcm(static_cast<std::size_t>(frames) * 2);
        unsigned noise = 1;
        for (int i = 0; i < frames; ++i) {
            noise = noise * 1664525u + 1013904223u;
            const double t = static_cast<double>(i) / rate;
            const double v = 8000 * std::sin(2 * std::numbers::pi * 440 * t) + 5000 * std::sin(2 * std::numbers::pi * 3100 * t) +
                             static_cast<double>(static_cast<int>(noise >> 20) - 2048);
            pcm[2 * static_cast<std::size_t>(i)] = static_cast<short>(v);
            pcm[2 * static_cast<std::size_t>(i) + 1] = static_cast<short>(-v);
        }
        lame_global_flags* lame = lame_init();
        lame_set_in_samplerate(lame, rate);
        lame_set_num_channels(lame, 2);
        lame_set_brate(lame, 192);
        lame_init_params(lame);
        std::vector<unsigned char> out(pcm.size() * 2 + 7200);
        int size = lame_encode_buffer_interleaved(lame, pcm.data(), frames, out.data(), static_cast<int>(out.size()));
        size += lame_encode_flush(lame, out.data() + size, static_cast<int>(out.size()) - size);
        lame_close(lame);
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), size);
        return file;
    }();
    return path;
}

// The deck's real effects filter with all four effects on, as a deck with every effect switched on runs it.
std::shared_ptr<EffectsFilter> allEffects() {
    auto filter = std::make_shared<EffectsFilter>(1);
    static const char on = 1;
    for (int effect = 0; effect < EffectsFilter::kEffectCount; ++effect)
        filter->command(EffectsFilter::commandCode(1, static_cast<EffectsFilter::Effect>(effect)), &on);
    return filter;
}

std::array<std::int8_t, 64> bentEqualizer() {
    std::array<std::int8_t, 64> levels{};
    for (std::size_t i = 0; i < levels.size(); ++i)
        levels[i] = static_cast<std::int8_t>(static_cast<int>(i % 32) * 6 - 90);
    return levels;
}

// The decoding thread's work for one deck, in line: decode, pitch 1050, equaliser with every band moved,
// the four effects, volume. The argument leaves stages out (bits: 1 pitch, 2 equaliser, 4 effects) to show
// what each costs; 7 is the whole chain.
void BM_DeckChain(benchmark::State& state) {
    const auto stages = state.range(0);
    const bool pitched = (stages & 1) != 0;
    const bool equalised = (stages & 2) != 0;
    const bool effects = (stages & 4) != 0;
    const std::shared_ptr<EffectsFilter> filter = allEffects();
    std::unique_ptr<FilterInstance> instance;
    filter->createInstance(instance);
    double audioSeconds = 0;
    for (auto _ : state) {
        int code = 0;
        std::string text;
        auto source = AudioSource::open(songPath(), code, text);
        PitchShifter pitch;
        pitch.setPitch(pitched ? 1050 : 1000);
        pitch.reset();
        Equalizer eq;
        eq.setRate(source->rate());
        eq.setLevels(equalised ? bentEqualizer() : std::array<std::int8_t, 64>{});
        eq.reset();
        std::vector<std::int16_t> decoded(4096 * 2), resampled, out(8192 * 2);
        resampled.reserve(8192 * 2);
        std::size_t got = 0;
        while ((got = source->read(decoded.data(), 4096)) > 0) {
            pitch.process(decoded.data(), got, resampled);
            const std::size_t made = eq.process(resampled.data(), resampled.size() / 2, out.data());
            if (effects)
                filter->process(*instance, out.data(), made);
            for (std::size_t i = 0; i < made * 2; ++i) // the volume, rounded and clamped as the engine does
                out[i] = static_cast<std::int16_t>(std::clamp(std::nearbyint(out[i] * 0.8f), -32768.0f, 32767.0f));
            benchmark::DoNotOptimize(out.data());
        }
        audioSeconds += kSongSeconds;
    }
    // Rated on the CPU time of this thread: the chain runs alone on its decoding thread.
    state.counters["x_realtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DeckChain)->Arg(7)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The same through a whole engine instance and its thread, decoding as fast as it can to "null:".
void BM_EngineDeckFast(benchmark::State& state) {
    double audioSeconds = 0;
    for (auto _ : state) {
        TXAPlayer player;
        QEventLoop loop;
        QObject::connect(&player, &EngineControl::playerState, &loop, [&](int s) {
            if (s == EngineControl::EndOfStream)
                loop.quit();
        });
        player.setStartupSetting(45, 101);
        player.setOutput(QStringLiteral("null:"));
        player.setProperty("OUTPUT.DIRECTSOUND.PITCH", 1050);
        player.setEqualizer(bentEqualizer());
        player.addOutputFilter(allEffects(), 2);
        player.setVolume(80);
        player.openInput(QString::fromStdString(songPath()));
        player.play();
        loop.exec();
        audioSeconds += kSongSeconds;
    }
    state.counters["x_realtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EngineDeckFast)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// Decoding alone, for reference.
void BM_DecodeOnly(benchmark::State& state) {
    double audioSeconds = 0;
    for (auto _ : state) {
        int code = 0;
        std::string text;
        auto source = AudioSource::open(songPath(), code, text);
        std::vector<std::int16_t> decoded(4096 * 2);
        while (source->read(decoded.data(), 4096) > 0)
            benchmark::DoNotOptimize(decoded.data());
        audioSeconds += kSongSeconds;
    }
    state.counters["x_realtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The equaliser alone on a second of a loud stereo tone: bent bands (the limiter stays at rest) and every
// band at +100 (the limiter turns the sound down all the time).
void BM_EqualizerSecond(benchmark::State& state) {
    constexpr int kRate = 44100;
    std::vector<std::int16_t> in(kRate * 2), out(kRate * 2 + Equalizer::kLatency * 2);
    for (std::size_t i = 0; i < kRate; ++i)
        in[2 * i] = in[2 * i + 1] =
            static_cast<std::int16_t>(16384 * std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(i) / kRate));
    std::array<std::int8_t, 64> levels = bentEqualizer();
    if (state.range(0) == 1)
        levels.fill(100);
    Equalizer eq;
    eq.setRate(kRate);
    eq.setLevels(levels);
    eq.reset();
    for (auto _ : state) {
        for (std::size_t at = 0; at < kRate; at += 4096)
            eq.process(in.data() + 2 * at, std::min<std::size_t>(4096, kRate - at), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EqualizerSecond)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The limiter's share of that: one gain per frame for a second of frames.
void BM_PeakLimiterSecond(benchmark::State& state) {
    constexpr int kRate = 44100;
    std::vector<float> peaks(kRate);
    for (std::size_t i = 0; i < kRate; ++i)
        peaks[i] = static_cast<float>(65536 * std::abs(std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(i) / kRate)));
    PeakLimiter limiter;
    limiter.setRate(kRate);
    for (auto _ : state) {
        float sum = 0;
        for (float p : peaks)
            sum += limiter.gainFor(p);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PeakLimiterSecond)->Unit(benchmark::kMicrosecond);

// What the sound device's callback does for one block of 256 frames (the ring full, then empty).
void BM_CallbackBlock(benchmark::State& state) {
    SpscRing ring(8192);
    ring.setLimit(8192);
    std::vector<std::int16_t> block(256 * 2, 7);
    std::vector<std::int16_t> out(256 * 2);
    std::atomic<std::uint64_t> underruns{0};
    const bool dry = state.range(0) == 0;
    for (auto _ : state) {
        if (!dry)
            ring.write(block.data(), 256);
        PortAudioOutput::render(ring, out.data(), 256, underruns);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_CallbackBlock)->Arg(1)->Arg(0);

// How long a volume change takes to reach the chain's output while a deck plays in real time: from
// setVolume(0) on the window thread to the first silent block handed on (seen by a feedback module).
// What is heard adds the frames already waiting for the device (at most 20 ms, plus its own latency).
class SilenceWatcher : public FeedbackModule {
public:
    struct Instance : FeedbackInstance {};
    int nameTest(const QByteArray& name) const override { return name == "watch" ? 0 : -1; }
    int describe(ModuleInfo&, unsigned) override { return 0; }
    int createInstance(const FeedbackSettings&, std::unique_ptr<FeedbackInstance>& out) override {
        out = std::make_unique<Instance>();
        return 0;
    }
    int destroyInstance(std::unique_ptr<FeedbackInstance>) override { return 0; }
    int command(int, const QByteArray&) override { return 0; }
    int feed(FeedbackInstance*, int channels, int samples, const std::int16_t* data) noexcept override {
        bool silent = true;
        for (int i = 0; i < channels * samples && silent; ++i)
            silent = data[i] == 0;
        if (silent && armed.load() && silentAt.load() == 0)
            silentAt.store(std::chrono::steady_clock::now().time_since_epoch().count());
        return 0;
    }
    std::atomic<bool> armed{false};
    std::atomic<std::int64_t> silentAt{0};
};

void BM_VolumeChangeToChainOutput(benchmark::State& state) {
    auto watcher = std::make_shared<SilenceWatcher>();
    TXAPlayer player;
    player.setOutput(QStringLiteral("null:"));
    player.registerFeedbackModule(watcher);
    player.selectFeedbackModule("watch", 50);
    player.setFeedbackRate(1000);
    player.startFeedback();
    player.openInput(QString::fromStdString(songPath()));
    player.play();
    QThread::msleep(300);
    for (auto _ : state) {
        watcher->silentAt.store(0);
        watcher->armed.store(true);
        const auto sent = std::chrono::steady_clock::now();
        player.setVolume(0);
        while (watcher->silentAt.load() == 0)
            QThread::usleep(100);
        const auto seen = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(watcher->silentAt.load()));
        state.SetIterationTime(std::chrono::duration<double>(seen - sent).count());
        watcher->armed.store(false);
        player.setVolume(100);
        QThread::msleep(30);
    }
    player.stopFeedback();
}
BENCHMARK(BM_VolumeChangeToChainOutput)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    songPath(); // the fixture is encoded before any timing starts
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
