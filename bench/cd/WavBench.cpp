// Saving a song as WAV against `mpg123 -w` on the same 5-minute MP3. Both write a 16-bit stereo WAV of the
// whole song; the figure to read is the ratio of the two times.
#include "support/BenchSupport.h"
#include "cd/TfToWav.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <lame/lame.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 300;

// The MP3 and both WAV outputs live in this one process-wide temporary folder, removed when the
// program ends.
QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

// Five minutes of music-like sound (a changing chord over noise), 128 kbit/s CBR, encoded once.
const QString& song() {
    static const QString path = [] {
        const QString file = folder().filePath(QStringLiteral("cinco.mp3"));
        lame_global_flags* lame = lame_init();
        lame_set_in_samplerate(lame, kRate);
        lame_set_num_channels(lame, 2);
        lame_set_brate(lame, 128);
        lame_set_quality(lame, 7);
        lame_init_params(lame);
        std::mt19937 rng(5);
        std::normal_distribution<double> noise(0.0, 1500.0);
        constexpr int kBlock = 4410;
        std::vector<short> left(kBlock), right(kBlock);
        // Room for 1.25 × the block's frames plus 7200 bytes, 12712 here, the size passed to each
        // encode call.
        std::vector<unsigned char> mp3(kBlock * 5 / 4 + 7200);
        std::FILE* out = std::fopen(QFile::encodeName(file).constData(), "wb");
        // 3000 blocks of 4410 frames; the root rises a semitone every two seconds and wraps every
        // 24 s, with the same chord-over-noise recipe as the disc image.
        for (int start = 0; start < kRate * kSeconds; start += kBlock) {
            const double root = 110.0 * std::pow(2.0, (start / (kRate * 2)) % 12 / 12.0);
            for (int i = 0; i < kBlock; ++i) {
                const double t = static_cast<double>(start + i) / kRate;
                const double chord = std::sin(2 * M_PI * root * t) + 0.6 * std::sin(2 * M_PI * root * 1.25 * t) +
                                     0.4 * std::sin(2 * M_PI * root * 1.5 * t);
                left[i] = static_cast<short>(std::clamp(6000.0 * chord + noise(rng), -32768.0, 32767.0));
                right[i] = static_cast<short>(std::clamp(6000.0 * chord + noise(rng), -32768.0, 32767.0));
            }
            // The encoder may keep frames back, so n counts only the bytes it has finished; the
            // flush below writes out what remains.
            const int n = lame_encode_buffer(lame, left.data(), right.data(), kBlock, mp3.data(), int(mp3.size()));
            std::fwrite(mp3.data(), 1, static_cast<std::size_t>(n), out);
        }
        const int n = lame_encode_flush(lame, mp3.data(), int(mp3.size()));
        std::fwrite(mp3.data(), 1, static_cast<std::size_t>(n), out);
        std::fclose(out);
        lame_close(lame);
        return file;
    }();
    return path;
}

// The conversion window, as the user starts it, until it closes at the end of the song.
void BM_SaveAsWav(benchmark::State& state) {
    const QString destino = folder().filePath(QStringLiteral("sonaro.wav"));
    // Encoding the song before the loop keeps its one-time cost out of the timed iterations.
    song();
    for (auto _ : state) {
        QPointer<TfToWav> window = new TfToWav(song(), destino);
        QEventLoop loop;
        // The loop ends when the window is destroyed, so each iteration spans the whole
        // conversion, and the QPointer turns null once the window is gone.
        QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
        window->show();
        loop.exec();
    }
    // The size of the last iteration's WAV, to compare with mpg123's file of the same song.
    state.counters["bytes"] = static_cast<double>(QFile(destino).size());
}

void BM_Mpg123Command(benchmark::State& state) {
    const QString destino = folder().filePath(QStringLiteral("mpg123.wav"));
    song();
    for (auto _ : state) {
        QProcess mpg123;
        mpg123.start(QStringLiteral("mpg123"), {QStringLiteral("-q"), QStringLiteral("-w"), destino, song()});
        // -1 waits with no timeout, however long mpg123 takes.
        if (!mpg123.waitForFinished(-1) || mpg123.exitCode() != 0)
            state.SkipWithError("mpg123 failed");
    }
    state.counters["bytes"] = static_cast<double>(QFile(destino).size());
}

// Five wall-clock iterations each, reported in milliseconds, so the two times can be set side by
// side.
BENCHMARK(BM_SaveAsWav)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Mpg123Command)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv) { return bench::runWidgetBenchmarks(argc, argv); }
