#pragma once

#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>

// The borderless window's own means of moving: the arithmetic of centring, dragging and the drag frame.
namespace WindowChrome {

// left = screen width / 2 - client width / 2, top likewise, in integer halves.
QPoint centredTopLeft(const QSize& screen, const QSize& client);
// While the window is dragged without its content: the client rectangle minus its inside, 4 pixels in.
QRegion dragFrame(const QSize& client);
// F1: a random colour value from 0 up to, but not including, 0x2FFFFFF.
quint32 randomColorValue();

} // namespace WindowChrome

// The balloon of the tray icon: "\r\nPlayer 1: " + title of deck 1 (when there is one), then deck 2's, then
// "\r\nCD Player: Pista " + the track digits while the CD player plays.
QString balloonText(const QString& title1, const QString& title2, bool cdPlaying, const QString& cdTrackDigits);
