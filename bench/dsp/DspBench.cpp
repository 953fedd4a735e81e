// The effects chain's speed, and the CPU the decks' sound and displays take while playing.
#include "support/BenchSupport.h"
#include "dsp/DeckModules.h"
#include "dsp/EffectsFilter.h"
#include "dsp/FeedbackDisplay.h"
#include "dsp/DisplayWindow.h"
#include "dsp/TfFX.h"
#include "engine/TXAPlayer.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cmath>
#include <random>
#include <sndfile.h>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr double kRate = 44100.0;

// All four effects on one deck, 1152-frame buffers of music-like noise; "xRealTime" is how many seconds of
// 44.1 kHz stereo one core processes per second.
void BM_EffectsAllFour(benchmark::State& state) {
    EffectsFilter filter(1);
    static const int marker = 1;
    // The argument is a bit mask: bit e turns on effect e, so 0b1111 runs all four and each single
    // bit one effect alone.
    const int effects = static_cast<int>(state.range(0));
    // Each switched-on effect gets the same command, with marker's address as its argument.
    for (int e = 0; e < EffectsFilter::kEffectCount; ++e)
        if (effects & (1 << e))
            filter.command(EffectsFilter::commandCode(1, EffectsFilter::Effect(e)), &marker);
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0, 6000);
    // 64 prepared blocks of 1152 stereo frames, so no noise is generated inside the timed loop.
    std::vector<std::int16_t> source(2 * 1152 * 64);
    for (auto& s : source)
        s = static_cast<std::int16_t>(std::clamp(noise(rng), -32768.0, 32767.0));
    std::vector<std::int16_t> buffer(2 * 1152);
    FilterInstance instance;
    std::size_t block = 0;
    for (auto _ : state) {
        // The filter is handed buffer itself, so each iteration first copies in the next of the 64
        // blocks rather than reprocess its own output; the copy is timed too.
        std::copy_n(source.begin() + 2 * 1152 * (block++ % 64), 2 * 1152, buffer.begin());
        filter.process(instance, buffer.data(), 1152);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1152);
    // kIsRate divides by elapsed seconds: 100000 iterations in one second are 100000 × 1152 /
    // 44100 ≈ 2612 seconds of sound, a figure of 2612.
    state.counters["xRealTime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1152 / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EffectsAllFour)->Arg(0b1111)->Arg(0b0001)->Arg(0b0010)->Arg(0b0100)->Arg(0b1000);

// Counts the paints the displays really get.
using bench::PaintCounter;

using bench::cpuSeconds;

void writeTone(const QString& path, double seconds, double hz) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    // 15 seconds give 661500 frames, each two interleaved samples.
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    std::vector<std::int16_t> data(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        // A tone plus a partial at 3.1 times its pitch that swells and fades with sin(t); |s|
        // stays at most 0.8, so 20000 × s fits in 16 bits, and the right channel is the same wave
        // inverted at three quarters.
        const double s = 0.5 * std::sin(2 * M_PI * hz * t) + 0.3 * std::sin(2 * M_PI * hz * 3.1 * t) * std::sin(t);
        data[2 * i] = static_cast<std::int16_t>(20000 * s);
        data[2 * i + 1] = static_cast<std::int16_t>(-15000 * s);
    }
    sf_writef_short(file, data.data(), sf_count_t(frames));
    sf_close(file);
}

// Both decks playing in real time ("null:" output) with all four effects and all three display layers on,
// the effects window shown: CPU of the whole process as a share of one core.
void BM_TwoDecksPlayingWithDisplays(benchmark::State& state) {
    QTemporaryDir dir;
    const QString song1 = dir.filePath(QStringLiteral("1.wav"));
    const QString song2 = dir.filePath(QStringLiteral("2.wav"));
    const double seconds = 10.0;
    // Both songs run 5 s past the measured 10 s so neither ends during the half-second settle plus
    // measurement.
    writeTone(song1, seconds + 5, 220);
    writeTone(song2, seconds + 5, 330);
    for (auto _ : state) {
        TXAPlayer deck1, deck2;
        TfFX fx(&deck1, &deck2);
        const DeckModules displays1 = attachDeckModules(deck1, 1, fx.deckBox(1));
        const DeckModules displays2 = attachDeckModules(deck2, 2, fx.deckBox(2));
        FxSettings all;
        all.show = true;
        for (auto& d : all.decks)
            d.eco = d.kCentro = d.flanger = d.rotar = d.espectro = d.onda = d.picos = true;
        deck1.setOutput(QStringLiteral("null:"));
        deck2.setOutput(QStringLiteral("null:"));
        fx.restore(all);
        PaintCounter counter;
        // Only displays that have a window get the paint counter.
        for (FeedbackDisplay* display : {displays1.display.get(), displays2.display.get()})
            if (display->window())
                display->window()->installEventFilter(&counter);
        deck1.openInput(song1);
        deck2.openInput(song2);
        deck1.play();
        deck2.play();
        QEventLoop settle;
        QTimer::singleShot(500, &settle, &QEventLoop::quit);
        // Half a second of playing before measuring keeps opening and start-up out of the CPU
        // figure.
        settle.exec();

        const double cpu0 = cpuSeconds();
        // Paints during the settle are dropped, so the rate covers only the measured 10 s.
        counter.paints = 0;
        QEventLoop loop;
        QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
        loop.exec();
        const double cpu = cpuSeconds() - cpu0;
        // For example 2.5 CPU seconds over the 10 s gives 25 %.
        state.counters["cpuPercentOfOneCore"] = 100.0 * cpu / seconds;
        state.counters["displayPaintsPerSecond"] = counter.paints / seconds;
        deck1.stop();
        deck2.stop();
        // The modules come off only after both decks have stopped.
        detachDeckModules(deck1);
        detachDeckModules(deck2);
    }
}
BENCHMARK(BM_TwoDecksPlayingWithDisplays)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) { return bench::runWidgetBenchmarks(argc, argv); }
