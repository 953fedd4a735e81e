#include "decks/DeckText.h"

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
