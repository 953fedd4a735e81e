#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

class QWidget;

// Saved window positions can lie off every screen (a monitor unplugged, a smaller display): such a window
// comes back onto the nearest screen so the user can reach it.
namespace OnScreen {

// The top-left for a window of the given rectangle: unchanged while enough of it shows on some screen to be
// grabbed, otherwise inside the screen nearest to it (top-left aligned when the window is larger).
QPoint keepOnScreen(const QRect& window, const QList<QRect>& screens);

// A first place for a window of the given frame size on screen that covers none of avoid: below, right of,
// left of or above each rectangle in turn (the first that is the whole window that matters most, a later one
// the part of it that must stay clear), at the first such place that lies wholly on the screen. With none,
// the screen's top-left corner.
QPoint placeClearOf(const QSize& size, const QList<QRect>& avoid, const QRect& screen);

// The same against the desktop's screens (their available areas); a window with no screen keeps its place.
QPoint keepOnScreen(const QWidget& window, const QPoint& topLeft);

} // namespace OnScreen
