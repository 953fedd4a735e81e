#include "widgets/OnScreen.h"

#include <gtest/gtest.h>

TEST(OnScreen, WindowsOffEveryScreenComeBackToTheNearest) {
    const QList<QRect> twoScreens = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    struct Case {
        QRect window;
        QPoint expected;
    };
    const Case cases[] = {
        {QRect(100, 100, 630, 518), QPoint(100, 100)},       // on screen: untouched
        {QRect(1900, 50, 630, 518), QPoint(1900, 50)},       // across both screens
        {QRect(1870, 1060, 630, 518), QPoint(1870, 1060)},   // a corner still shows enough to grab
        {QRect(1890, 1060, 630, 518), QPoint(1290, 562)},    // 30 × 20 pixels is too little
        {QRect(5000, 200, 630, 518), QPoint(2570, 200)},     // right of the second screen
        {QRect(-3000, -3000, 630, 518), QPoint(0, 0)},       // far up and left
        {QRect(2600, 1500, 630, 518), QPoint(2570, 506)},    // below the second screen
        {QRect(100, 2000, 630, 518), QPoint(100, 562)},      // below the first
        {QRect(-620, 100, 630, 518), QPoint(0, 100)},        // only 10 pixels show: not enough to grab
    };
    for (const Case& c : cases)
        EXPECT_EQ(OnScreen::keepOnScreen(c.window, twoScreens), c.expected) << c.window.x() << "," << c.window.y();
    // A window larger than its screen keeps its top-left corner on it.
    EXPECT_EQ(OnScreen::keepOnScreen(QRect(-900, 3000, 800, 700), {QRect(0, 0, 640, 480)}), QPoint(0, 0));
    EXPECT_EQ(OnScreen::keepOnScreen(QRect(7, 8, 10, 10), {}), QPoint(7, 8));
}

TEST(OnScreen, AFirstPlaceClearOfTheMainWindowOrAtLeastOfTheDecks) {
    const QSize fx(553, 231);
    const QRect main(0, 0, 630, 518);
    const QRect decks(5, 45, 617, 280);
    struct Case {
        QRect screen;
        QPoint expected;
    };
    const Case cases[] = {
        {QRect(0, 0, 1024, 768), QPoint(0, 518)},  // room below the window
        {QRect(0, 0, 1300, 600), QPoint(630, 0)},  // only beside it
        {QRect(0, 0, 800, 600), QPoint(5, 325)},   // over the lower panels, below the decks
        {QRect(0, 0, 700, 400), QPoint(0, 0)},     // nowhere: the screen's corner
    };
    for (const Case& c : cases)
        EXPECT_EQ(OnScreen::placeClearOf(fx, {main, decks}, c.screen), c.expected) << c.screen.width();
}
