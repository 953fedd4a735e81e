#include "decks/MasterVolume.h"
#include "decks/MixerLevelMap.h"

#include <gtest/gtest.h>

// Ranges real mixer controls have: a 5-bit codec, a typical 0-87, a wide one and an offset one.
struct Range {
    long min, max;
};
const Range kRanges[] = {{0, 31}, {0, 87}, {0, 65536}, {-100, 155}};

TEST(MasterVolume, SliderToMixerToSliderKeepsTheLevel) {
    for (const Range& r : kRanges) {
        MixerLevelMap map(r.min, r.max);
        for (int level = 0; level <= 65535; level += 97) {
            const long value = map.toMixer(level);
            EXPECT_EQ(map.toLevel(value), level) << r.min << ".." << r.max; // our own echo moves nothing
        }
        EXPECT_EQ(map.toLevel(map.toMixer(65535)), 65535);
        EXPECT_EQ(map.toMixer(65535), r.max);
        EXPECT_EQ(map.toMixer(0), r.min);
    }
}

TEST(MasterVolume, MixerToSliderToMixerNeverWalks) {
    for (const Range& r : kRanges) {
        MixerLevelMap map(r.min, r.max);
        for (long value = r.min; value <= r.max; value += r.max - r.min > 1000 ? 61 : 1) {
            // Another program set the mixer; the slider follows and its change rule writes it back.
            long now = value;
            for (int round = 0; round < 3; ++round)
                now = map.toMixer(map.toLevel(now));
            EXPECT_EQ(now, value) << r.min << ".." << r.max;
        }
    }
}

TEST(MasterVolume, RealMixerRoundTripsWhereThereIsOne) {
    int gain = -1;
    MasterVolume master([&](int level) { gain = level; });
    const int before = master.level();
    for (int level : {0, 1, 30000, 32768, 65534, 65535}) {
        master.setLevel(level);
        EXPECT_EQ(master.level(), level);
    }
    master.setLevel(before);
    if (!master.hasSystemMixer()) {
        EXPECT_EQ(gain, before); // the software gain stands in
    }
}
