#pragma once

#include <QRgb>

// The colours of Sonaro's drawn skin: a dark blue desk with cyan light and amber indicators.
namespace SkinPalette {

// The main window's background ($00302010 as the window stores it, red 16, green 32, blue 48).
constexpr QRgb kWindow = qRgb(16, 32, 48);
// Hints are drawn on red 200.
constexpr QRgb kHint = qRgb(200, 0, 0);

// Panels and bevels.
constexpr QRgb kPanel = qRgb(24, 44, 66);
constexpr QRgb kPanelLight = qRgb(44, 72, 102);
constexpr QRgb kPanelDark = qRgb(9, 18, 28);
constexpr QRgb kEdgeLight = qRgb(92, 124, 156);
constexpr QRgb kEdgeDark = qRgb(4, 9, 15);
constexpr QRgb kRecess = qRgb(7, 15, 24);

// Caps of buttons and slider thumbs.
constexpr QRgb kCapTop = qRgb(70, 94, 122);
constexpr QRgb kCapBottom = qRgb(32, 48, 68);
constexpr QRgb kCapHoverTop = qRgb(88, 118, 150);
constexpr QRgb kCapHoverBottom = qRgb(40, 60, 84);
constexpr QRgb kCapPressedTop = qRgb(18, 30, 44);
constexpr QRgb kCapPressedBottom = qRgb(34, 54, 76);

// Glyphs and text.
constexpr QRgb kGlyph = qRgb(214, 226, 238);
constexpr QRgb kGlyphHover = qRgb(255, 255, 255);
constexpr QRgb kGlyphDisabled = qRgb(78, 96, 116);
constexpr QRgb kText = qRgb(255, 255, 255);

// Light: the accent of active parts, the amber of latched buttons, the red of recording.
constexpr QRgb kAccent = qRgb(56, 200, 255);
constexpr QRgb kAccentDark = qRgb(14, 96, 150);
constexpr QRgb kLatched = qRgb(255, 176, 48);
constexpr QRgb kRecord = qRgb(232, 52, 52);

// LCD glass and its segments.
constexpr QRgb kLcdGlass = qRgb(4, 14, 22);
constexpr QRgb kLcdLit = qRgb(110, 232, 255);
constexpr QRgb kLcdUnlit = qRgb(16, 44, 58);

} // namespace SkinPalette
