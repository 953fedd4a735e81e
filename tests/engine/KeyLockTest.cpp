#include "EngineFixtures.h"
#include "engine/TempoStage.h"
#include "support/TempFolder.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>

using namespace fixtures;

namespace {

Sound render(const QString& in, const QString& out, const QStringList& options) {
    QProcess process;
    process.start(QStringLiteral(SONARO_ENGINE_TOOL), QStringList{QStringLiteral("to-wav"), in, out} + options);
    process.waitForFinished(60000);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return readSound(out.toStdString());
}

TEST(KeyLockTest, PitchChangesTempoOnlyWithKeyLock) {
    ensureApplication();
    TempFolder folder;
    const QString song = folder.file(QStringLiteral("a440.wav"));
    const auto samples = tone(44100, 2, 4.0, 440.0);
    writeSound(song.toStdString(), samples, 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const double frames = static_cast<double>(samples.size() / 2);

    struct Case {
        QStringList options;
        double hertz;
        double hertzTolerance;
    };
    const Case cases[] = {
        {{QStringLiteral("--pitch"), QStringLiteral("1080"), QStringLiteral("--keylock")}, 440.0, 2.0},
        {{QStringLiteral("--pitch"), QStringLiteral("1080")}, 475.2, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        const Sound out = render(song, folder.file(QStringLiteral("out.wav")), c.options);
        EXPECT_NEAR(dominantFrequency(out, 0, 22050), c.hertz, c.hertzTolerance);
        EXPECT_NEAR(static_cast<double>(out.frames()), frames * 1000.0 / 1080.0, frames * 1000.0 / 1080.0 * 0.01);
    }

    // At the song's own speed key lock changes nothing, to the bit.
    const Sound plain = render(song, folder.file(QStringLiteral("plain.wav")), {QStringLiteral("--pitch"), QStringLiteral("1000")});
    const Sound locked = render(song, folder.file(QStringLiteral("locked.wav")),
                                {QStringLiteral("--pitch"), QStringLiteral("1000"), QStringLiteral("--keylock")});
    EXPECT_EQ(plain.samples, samples);
    EXPECT_EQ(locked.samples, plain.samples);
}

// Switching key lock, or the pitch in and out of 1000 with key lock on, while a tone plays: no sample jumps
// further than a sine of that level can, and no stretch of silence.
TEST(KeyLockTest, SwitchingWhilePlayingNeitherClicksNorGaps) {
    const auto input = tone(44100, 2, 6.0, 440.0);
    TempoStage stage;
    stage.setRate(44100);
    stage.setPitch(1080);
    stage.reset();
    std::vector<std::int16_t> out;
    std::vector<std::int16_t> all;
    constexpr std::size_t kBlock = 256;
    const std::size_t blocks = input.size() / 2 / kBlock;
    for (std::size_t b = 0; b < blocks; ++b) {
        if (b % 150 == 20)
            stage.setKeyLock(!stage.keyLock());
        if (b == 500)
            stage.setPitch(1000); // without key lock: the resampler stays, at ratio 1
        if (b == 700)
            stage.setPitch(1040); // with key lock: the stretcher takes over from the untouched frames
        stage.process(input.data() + b * kBlock * 2, kBlock, out);
        all.insert(all.end(), out.begin(), out.end());
    }
    ASSERT_GT(all.size(), 44100u * 2 * 4);
    // A 0.5 full-scale sine at 475 Hz moves at most ~1110 per sample; a click moves thousands.
    constexpr int kMaxStep = 1600;
    const std::size_t settled = 8192; // the stretcher's start-up
    int quietRun = 0;
    int longestQuiet = 0;
    for (std::size_t i = settled; i + 1 < all.size() / 2; ++i) {
        const int step = std::abs(all[2 * (i + 1)] - all[2 * i]);
        ASSERT_LT(step, kMaxStep) << "at frame " << i;
        // Near-silence over a whole half period of the tone marks a gap.
        quietRun = std::abs(all[2 * i]) < 1500 ? quietRun + 1 : 0;
        longestQuiet = std::max(longestQuiet, quietRun);
    }
    EXPECT_LT(longestQuiet, 441); // under 10 ms
}

} // namespace
