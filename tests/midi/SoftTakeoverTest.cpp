#include "midi/SoftTakeover.h"

#include <gtest/gtest.h>

// A pitch fader (−100…100) at 0 on the screen and at the bottom on the hardware.
TEST(SoftTakeover, WaitsUntilTheHardwarePassesTheScreen) {
    SoftTakeover t;
    int screen = 0;
    auto move = [&](int hardware) {
        const auto v = t.move(hardware, -100, 100, screen);
        if (v) {
            screen = *v;
            t.taken(screen);
        }
        return v.has_value();
    };
    EXPECT_FALSE(move(0));
    EXPECT_FALSE(move(30));
    EXPECT_FALSE(move(60));
    EXPECT_TRUE(move(70)); // passed 0 between 60 and 70
    EXPECT_EQ(screen, SoftTakeover::valueOf(70, -100, 100));
    EXPECT_TRUE(move(127));
    EXPECT_EQ(screen, 100);
    EXPECT_TRUE(move(0));
    EXPECT_EQ(screen, -100);

    // The mouse moves the fader: the hardware waits again until it reaches it.
    screen = 50;
    EXPECT_FALSE(move(10));  // −84
    EXPECT_FALSE(move(90));  // 42: not yet
    EXPECT_EQ(screen, 50);
    EXPECT_TRUE(move(96));   // 51: passed it
    EXPECT_EQ(screen, 51);
}

// A hardware fader that starts where the screen is takes over at once.
TEST(SoftTakeover, TakesOverAtOnceWhereItAgrees) {
    SoftTakeover t;
    EXPECT_EQ(t.move(64, -100, 100, 0), 1);
    SoftTakeover volume;
    EXPECT_EQ(volume.move(127, 0, 100, 100), 100);
    SoftTakeover far;
    EXPECT_FALSE(far.move(0, 0, 100, 100));
}
