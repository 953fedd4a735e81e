/*
 * Keeps windows reachable and finds places for new ones. keepOnScreen leaves a window where it is
 * if a grab-sized part of it shows on any screen. Otherwise it clamps the window into the screen
 * at the smallest gap distance. The QWidget overload feeds it the desktop's available screen areas
 * and the window's frame size. placeClearOf tries four spots around each rectangle to avoid,
 * slides each spot onto the screen, and takes the first that lies wholly on the screen and clear.
 */
#include "widgets/OnScreen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <limits>

namespace {

// Enough of the window to see it and drag it back.
constexpr int kGrabWidth = 40;
constexpr int kGrabHeight = 20;

long long distanceSquared(const QRect& a, const QRect& b) {
    // The gap along each axis, or zero where the rectangles overlap on that axis. QRect's right
    // and bottom are inclusive, so side-by-side rectangles measure 1 apart.
    const long long dx = std::max({0, b.left() - a.right(), a.left() - b.right()});
    const long long dy = std::max({0, b.top() - a.bottom(), a.top() - b.bottom()});
    // Squared so no root is needed for comparing, and long long keeps large coordinates from
    // overflowing.
    return dx * dx + dy * dy;
}

} // namespace

namespace OnScreen {

QPoint keepOnScreen(const QRect& window, const QList<QRect>& screens) {
    if (screens.isEmpty())
        return window.topLeft();
    for (const QRect& screen : screens) {
        const QRect shown = screen.intersected(window);
        // A window smaller than the grab area must show in full: a 30 by 10 window needs all 30 by
        // 10 pixels visible.
        if (shown.width() >= std::min(kGrabWidth, window.width()) &&
            shown.height() >= std::min(kGrabHeight, window.height()))
            return window.topLeft();
    }
    // On a tie the earlier screen stays nearest, because only a strictly smaller distance replaces
    // it.
    const QRect* nearest = &screens.first();
    long long best = std::numeric_limits<long long>::max();
    for (const QRect& screen : screens) {
        const long long d = distanceSquared(window, screen);
        if (d < best) {
            best = d;
            nearest = &screen;
        }
    }
    // The inner bound is applied first and the outer one last, so a window wider than the screen
    // lines up with its left edge. For example, screen 0..1919 and width 800 at left 2500 gives
    // min(2500, 1120) = 1120.
    const int x = std::max(nearest->left(), std::min(window.left(), nearest->right() + 1 - window.width()));
    const int y = std::max(nearest->top(), std::min(window.top(), nearest->bottom() + 1 - window.height()));
    return {x, y};
}

QPoint placeClearOf(const QSize& size, const QList<QRect>& avoid, const QRect& screen) {
    for (qsizetype i = 0; i < avoid.size(); ++i) {
        const QRect& a = avoid[i];
        // Four spots tried in order: below, right of, left of and above the rectangle.
        const QPoint candidates[] = {{a.left(), a.bottom() + 1},
                                     {a.right() + 1, a.top()},
                                     {a.left() - size.width(), a.top()},
                                     {a.left(), a.top() - size.height()}};
        for (QPoint at : candidates) {
            // Slid along the rectangle's side onto the screen where that is all it takes.
            at.setX(std::clamp(at.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - size.width())));
            at.setY(std::clamp(at.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height())));
            const QRect place(at, size);
            // Only rectangles from i onward must stay uncovered; earlier ones may be overlapped.
            const bool clear = std::none_of(avoid.begin() + i, avoid.end(),
                                            [&](const QRect& r) { return r.intersects(place); });
            // The contains check also rejects a window larger than the screen, which clamping pins
            // to the top-left but cannot fit.
            if (clear && screen.contains(place))
                return at;
        }
    }
    // Used when no spot qualifies, including when avoid is empty.
    return screen.topLeft();
}

QPoint keepOnScreen(const QWidget& window, const QPoint& topLeft) {
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    return keepOnScreen(QRect(topLeft, window.frameSize()), screens);
}

} // namespace OnScreen
