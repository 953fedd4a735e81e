// Tempo figures, in times real time (audio seconds per wall-clock second): one deck's chain with key lock at
// pitch 1080 (decode, time-stretch, equaliser) and the analysis of a 5-minute song, decode included: BPM
// alone, and BPM with loudness and true peak in the same pass (what the song table keeps).
// Run in a release build: build/bench/engine/bench_tempo.
#include "engine/AudioSource.h"
#include "engine/Equalizer.h"
#include "engine/TempoAnalysis.h"
#include "engine/TempoStage.h"
#include "support/DrumPatterns.h"
#include "support/ToneFiles.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <vector>

namespace {

// Processor time of every thread of the process so far, in seconds.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A drum pattern over a bass line, encoded once with LAME.
std::string patternSong(double seconds) {
    static QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/pattern" + std::to_string(static_cast<int>(seconds)) + ".mp3";
    writeSamplesMp3(file, drumPattern(126.0, seconds), kPatternRate, 2);
    return file;
}

void BM_KeyLockChain1080(benchmark::State& state) {
    static const std::string song = patternSong(60.0);
    double audioSeconds = 0;
    for (auto _ : state) {
        int code = 0;
        std::string text;
        auto source = AudioSource::open(song, code, text);
        TempoStage tempo;
        tempo.setRate(source->rate());
        tempo.setKeyLock(true);
        tempo.setPitch(1080);
        tempo.reset();
        Equalizer eq;
        eq.setRate(source->rate());
        eq.reset();
        // The engine's real-time block.
        std::vector<std::int16_t> decoded(256 * 2), stretched, out;
        std::size_t got = 0;
        while ((got = source->read(decoded.data(), 256)) > 0) {
            tempo.process(decoded.data(), got, stretched);
            out.resize(stretched.size() + 64);
            benchmark::DoNotOptimize(eq.process(stretched.data(), stretched.size() / 2, out.data()));
        }
        audioSeconds += 60.0;
    }
    state.counters["x_realtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_KeyLockChain1080)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_TempoAnalysis5Minutes(benchmark::State& state) {
    static const std::string song = patternSong(300.0);
    double audioSeconds = 0;
    const double cpuBefore = cpuSeconds();
    for (auto _ : state) {
        BeatGrid grid;
        TempoAnalysis::analyseFile(song, grid);
        benchmark::DoNotOptimize(grid.bpm);
        audioSeconds += 300.0;
    }
    state.counters["x_realtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
    // Per second of processor time of every thread: the figure a busy machine does not blur.
    state.counters["x_cpu"] = audioSeconds / (cpuSeconds() - cpuBefore);
}
BENCHMARK(BM_TempoAnalysis5Minutes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_TempoAndLoudness5Minutes(benchmark::State& state) {
    static const std::string song = patternSong(300.0);
    double audioSeconds = 0;
    const double cpuBefore = cpuSeconds();
    for (auto _ : state) {
        BeatGrid grid;
        Loudness loudness;
        TempoAnalysis::analyseFile(song, grid, nullptr, &loudness);
        benchmark::DoNotOptimize(loudness.integrated);
        audioSeconds += 300.0;
    }
    state.counters["x_realtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
    state.counters["x_cpu"] = audioSeconds / (cpuSeconds() - cpuBefore);
}
BENCHMARK(BM_TempoAndLoudness5Minutes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
