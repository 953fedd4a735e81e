#include "decks/DeckText.h"
#include "decks/SongGain.h"

#include <gtest/gtest.h>

TEST(DeckText, DurationTimecodeAndPitch) {
    EXPECT_EQ(DeckText::duration(3725), QStringLiteral("01:02:05"));
    EXPECT_EQ(DeckText::duration(0), QStringLiteral("00:00:00"));
    EXPECT_EQ(DeckText::timecode(0, 2, 41, 7), QStringLiteral("00:02:41:07"));
    EXPECT_EQ(DeckText::pitch(-500), QStringLiteral("-500f"));
    EXPECT_EQ(DeckText::pitch(120), QStringLiteral("120f"));
}

TEST(DeckText, AutoMixVolumeRoundsHalfToEven) {
    struct {
        int remaining, lapso, volume;
    } const cases[] = {
        {10, 20, 50}, {19, 20, 95}, {20, 20, 100}, {0, 20, 0}, {1, 8, 12} /* 12.5 */, {3, 8, 38} /* 37.5 */,
        {-3, 20, -15}, {100, 20, 500},
    };
    for (const auto& c : cases)
        EXPECT_EQ(autoMixVolume(c.remaining, c.lapso), c.volume) << c.remaining << "/" << c.lapso;
}

TEST(DeckText, GainShowsItsSignAndOneDecimal) {
    EXPECT_EQ(DeckText::gain(3.5), QStringLiteral("+3.5 dB"));
    EXPECT_EQ(DeckText::gain(-6.04), QStringLiteral("-6.0 dB"));
    EXPECT_EQ(DeckText::gain(0.0), QStringLiteral("0.0 dB"));
    EXPECT_EQ(DeckText::gain(-0.04), QStringLiteral("0.0 dB"));
}

// The gain to the target, held so the true peak stays at -1 dBTP; a silent song is left alone.
TEST(SongGain, BringsTheSongToTheTargetUnderThePeakCeiling) {
    struct {
        SongLevel level;
        double target, gain;
    } const cases[] = {
        {{-10.0, -0.5}, -18.0, -8.0},      // loud: turned down
        {{-26.0, -14.0}, -18.0, 8.0},      // quiet, room to spare: brought up
        {{-26.0, -3.0}, -18.0, 2.0},       // its peaks stop it at -1 dBTP
        {{-26.0, std::nullopt}, -18.0, 8.0}, // a tag without a peak: the engine's limiter holds it
        {{-20.0, -0.2}, -18.0, -0.8},      // even a cut keeps the peak under the ceiling
        {{-70.0, -70.0}, -18.0, 0.0},      // silence
        {{-50.0, -40.0}, -6.0, 24.0},      // at most +24 dB
        {{-18.123, -9.0}, -18.0, 0.12},    // hundredths, rounded down
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(normalisingGain(c.level, c.target), c.gain) << c.level.loudness << " " << c.target;
}
