/*
 * Writes the disc the rip benchmarks share on the first call to discImage: raw interleaved 16-bit
 * stereo samples plus a CUE sheet cutting them into kTracks tracks of kTrackSeconds, both in
 * discFolder's one temporary folder; later calls return the same CUE path.
 */
#include "BenchDisc.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace bench {

namespace {
constexpr int kRate = 44100;
} // namespace

// A function-local static: created on first use and removed when the program ends.
QTemporaryDir& discFolder() {
    static QTemporaryDir dir;
    return dir;
}

const QString& discImage() {
    static const QString cue = [] {
        const QString bin = discFolder().filePath(QStringLiteral("disc.bin"));
        QFile out(bin);
        out.open(QIODevice::WriteOnly);
        std::mt19937 rng(5);
        std::normal_distribution<double> noise(0.0, 1500.0);
        constexpr int kBlock = 4410;
        std::vector<std::int16_t> block(kBlock * 2);
        // start counts frames in 0.1 s blocks; 44100 × 200 × 3 frames make exactly 6000 blocks.
        for (int start = 0; start < kRate * kTrackSeconds * kTracks; start += kBlock) {
            // The root climbs a semitone every two seconds and wraps after twelve: at frame 88200
            // it is 110 × 2^(1/12) ≈ 116.5 Hz, and the chord adds a major third (× 1.25) and a
            // fifth (× 1.5).
            const double root = 110.0 * std::pow(2.0, (start / (kRate * 2)) % 12 / 12.0);
            for (int i = 0; i < kBlock; ++i) {
                const double t = static_cast<double>(start + i) / kRate;
                const double chord = std::sin(2 * M_PI * root * t) +
                                     0.6 * std::sin(2 * M_PI * root * 1.25 * t) +
                                     0.4 * std::sin(2 * M_PI * root * 1.5 * t);
                block[2 * i] =
                    static_cast<std::int16_t>(std::clamp(6000.0 * chord + noise(rng), -32768.0, 32767.0));
                block[2 * i + 1] =
                    static_cast<std::int16_t>(std::clamp(6000.0 * chord + noise(rng), -32768.0, 32767.0));
            }
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<qint64>(block.size() * 2));
        }
        out.close();
        QString text = QStringLiteral("FILE \"disc.bin\" BINARY\n");
        // Each INDEX is minutes:seconds:frames into the bin: track 2 starts at 03:20:00, track 3
        // at 06:40:00.
        for (int t = 0; t < kTracks; ++t)
            text += QString::asprintf("  TRACK %02d AUDIO\n    INDEX 01 %02d:%02d:00\n", t + 1,
                                      t * kTrackSeconds / 60, t * kTrackSeconds % 60);
        const QString path = discFolder().filePath(QStringLiteral("disc.cue"));
        QFile cueFile(path);
        cueFile.open(QIODevice::WriteOnly);
        cueFile.write(text.toUtf8());
        return path;
    }();
    return cue;
}

} // namespace bench
