#include "EngineFixtures.h"
#include "support/LoudSignals.h"
#include "support/TempFolder.h"

#include "engine/LoudnessMeter.h"
#include "engine/TXAPlayer.h"
#include "engine/TempoAnalysis.h"
#include "engine/TruePeak.h"
#include "support/DrumPatterns.h"

#include <ebur128.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <numbers>

using namespace fixtures;

namespace {

Loudness measure(const Sound& sound) {
    LoudnessMeter meter(sound.rate, sound.channels);
    meter.add(sound.samples.data(), sound.frames());
    return meter.result();
}

// Pink noise scaled by an independent BS.1770 reference reads as that loudness, through the analysis that
// also finds the tempo (same pass, same decoding), as WAV and as MP3.
TEST(LoudnessTest, PinkNoiseAtMinus23ReadsMinus23) {
    ensureApplication();
    TempFolder folder;
    const auto noise = scaledTo(pinkNoise(20.0), -23.0);
    const std::string wav = folder.file(QStringLiteral("pink.wav")).toStdString();
    const std::string mp3 = folder.file(QStringLiteral("pink.mp3")).toStdString();
    writeLoudWav(wav, noise);
    writeMp3(mp3, toSamples(noise), kLoudRate, 2);
    // The encoder's low-pass takes away some of the (K-weighted) top: the MP3 is checked against the reference
    // loudness of what it decodes to.
    const Sound decoded = decodeMp3(mp3);
    std::vector<double> decodedStereo(decoded.samples.size());
    for (std::size_t i = 0; i < decoded.samples.size(); ++i)
        decodedStereo[i] = decoded.samples[i] / 32768.0;
    const struct {
        std::string file;
        double loudness, tolerance;
    } cases[] = {{wav, -23.0, 0.5}, {mp3, referenceLoudness(decodedStereo), 0.2}};
    for (const auto& c : cases) {
        BeatGrid grid;
        Loudness loudness;
        ASSERT_TRUE(TempoAnalysis::analyseFile(c.file, grid, nullptr, &loudness)) << c.file;
        std::printf("%s: %.2f LUFS (reference %.2f), true peak %.2f dBTP\n", c.file.c_str(), loudness.integrated,
                    c.loudness, loudness.truePeak);
        EXPECT_NEAR(loudness.integrated, c.loudness, c.tolerance) << c.file;
        EXPECT_FALSE(grid.known()) << c.file; // noise has no beat
        // Pink noise's crest factor puts its true peak some 10-14 dB over its loudness.
        EXPECT_GT(loudness.truePeak, -15.0) << c.file;
        EXPECT_LT(loudness.truePeak, -5.0) << c.file;
    }
}

TEST(LoudnessTest, TempoAndLoudnessComeFromOnePass) {
    ensureApplication();
    TempFolder folder;
    const std::string file = folder.file(QStringLiteral("beat.wav")).toStdString();
    writeSound(file, drumPattern(120.0, 20.0), kPatternRate, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    BeatGrid alone;
    ASSERT_TRUE(TempoAnalysis::analyseFile(file, alone));
    BeatGrid grid;
    Loudness loudness{1.0, 1.0};
    ASSERT_TRUE(TempoAnalysis::analyseFile(file, grid, nullptr, &loudness));
    EXPECT_EQ(grid.bpm, alone.bpm);
    EXPECT_EQ(grid.firstBeat, alone.firstBeat);
    EXPECT_NEAR(loudness.integrated, measure(readSound(file)).integrated, 0.01);
    EXPECT_LT(loudness.truePeak, 0.5);
}

TEST(LoudnessTest, SilenceReadsAsTheGate) {
    LoudnessMeter meter(44100, 2);
    const std::vector<std::int16_t> silence(44100 * 2 * 5, 0);
    meter.add(silence.data(), silence.size() / 2);
    EXPECT_EQ(meter.result().integrated, Loudness::kSilent);
    EXPECT_EQ(meter.result().truePeak, Loudness::kSilent);
}

double dB(double linear) {
    return 20.0 * std::log10(linear);
}

// Our true peak, fed in uneven pieces, agrees with libebur128's own oversampling meter, and finds the peak
// between samples (a quarter-rate sine sampled at 45 degrees: the samples are 3 dB under it).
TEST(TruePeakTest, AgreesWithLibebur128AndFindsPeaksBetweenSamples) {
    std::vector<double> between(kLoudRate * 2 * 2);
    for (std::size_t i = 0; i < between.size() / 2; ++i)
        between[2 * i] = between[2 * i + 1] =
            0.5 * std::sin(std::numbers::pi / 2.0 * static_cast<double>(i) + std::numbers::pi / 4.0);
    const std::vector<std::vector<double>> signals = {
        scaledTo(pinkNoise(10.0), -12.0), scaledTo(chord(5.0), -14.0), clicks(10.0, -30.0), between};
    for (std::size_t c = 0; c < signals.size(); ++c) {
        const auto samples = toSamples(signals[c]);
        const std::size_t frames = samples.size() / 2;
        TruePeak ours(2);
        ebur128_state* theirs = ebur128_init(2, kLoudRate, EBUR128_MODE_TRUE_PEAK);
        ASSERT_NE(theirs, nullptr);
        for (std::size_t at = 0, piece = 1; at < frames; at += piece, piece = piece * 3 % 5000 + 7) {
            const std::size_t n = std::min(piece, frames - at);
            ours.add(samples.data() + at * 2, n);
            ebur128_add_frames_short(theirs, samples.data() + at * 2, n);
        }
        double left = 0.0, right = 0.0;
        ebur128_true_peak(theirs, 0, &left);
        ebur128_true_peak(theirs, 1, &right);
        ebur128_destroy(&theirs);
        EXPECT_NEAR(dB(ours.peak()), dB(std::max(left, right)), 0.2) << "signal " << c;
    }
    TruePeak quarter(2);
    const auto samples = toSamples(between);
    quarter.add(samples.data(), samples.size() / 2);
    EXPECT_NEAR(dB(quarter.peak()), dB(0.5), 0.2);
}

class SongGainTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApplication(); }

    Sound throughEngine(const QString& input, const std::function<void(TXAPlayer&)>& setup) {
        TXAPlayer player;
        EventLog log(player);
        const QString out = folder_.file(QStringLiteral("out.wav"));
        player.setStartupSetting(45, 101);
        player.setOutput(QStringLiteral("wav:") + out);
        setup(player);
        player.openInput(input);
        player.play();
        EXPECT_TRUE(waitFor([&] { return log.has(QStringLiteral("state 3")); }))
            << log.lines.join('\n').toStdString();
        return readSound(out.toStdString());
    }

    TempFolder folder_;
};

// The gain is the song's own: set before play, it holds from the first frame to the last; 0 gives the
// song back untouched, bit for bit, even after another gain was in use.
TEST_F(SongGainTest, GainScalesTheSongAndZeroLeavesItUntouched) {
    const QString song = folder_.file(QStringLiteral("chord.wav"));
    const auto quiet = scaledTo(chord(3.0), -30.0);
    writeLoudWav(song.toStdString(), quiet);
    const Sound original = readSound(song.toStdString());

    const Sound plain = throughEngine(song, [](TXAPlayer&) {});
    EXPECT_EQ(plain.samples, original.samples);
    const Sound back = throughEngine(song, [](TXAPlayer& p) {
        p.setProperty("ENGINE.SONG-GAIN", 600);
        p.setProperty("ENGINE.SONG-GAIN", 0);
    });
    EXPECT_EQ(back.samples, original.samples);

    const Sound louder = throughEngine(song, [](TXAPlayer& p) { p.setProperty("ENGINE.SONG-GAIN", 602); });
    ASSERT_EQ(louder.samples.size(), original.samples.size());
    const double ratio = rms(louder, 0, 0, louder.frames()) / rms(original, 0, 0, original.frames());
    EXPECT_NEAR(20.0 * std::log10(ratio), 6.02, 0.05);
    EXPECT_NEAR(measure(louder).integrated, measure(original).integrated + 6.02, 0.1);
}

// A boost the song's peaks cannot take is held at -1 dBFS, never clipped.
TEST_F(SongGainTest, BoostIsHeldUnderMinusOneDecibel) {
    const QString song = folder_.file(QStringLiteral("loud.wav"));
    writeLoudWav(song.toStdString(), scaledTo(chord(2.0), -12.0));
    const Sound out = throughEngine(song, [](TXAPlayer& p) { p.setProperty("ENGINE.SONG-GAIN", 1200); });
    int peak = 0;
    for (std::int16_t s : out.samples)
        peak = std::max(peak, std::abs(int(s)));
    EXPECT_LE(peak, 29205);
    EXPECT_GT(peak, 28000);
}

} // namespace
